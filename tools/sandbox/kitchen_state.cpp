/*
 * Keeps the kitchen's zones, the line changes it still reports and the zones that finished each
 * order, all in memory. Zones are filtered by establishment on each query, while changes and
 * finished marks are keyed by order id. changeLine edits the order itself and records the change;
 * recordAddedLine only records a line that was added elsewhere. Both reopen the zones that prepare
 * an added line, by dropping their finished marks. lineInZone is the one rule for which zone gets
 * a line, and allZonesFinished relies on it too.
 */
#include "sandbox/kitchen_state.h"

#include <algorithm>

#include "sandbox/restaurant.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Gives 0 when the line has no readable article id, which lineInZone takes as a free line.
int articleOf(const json::value &line)
{
    return int(intOf(member(line, "article_id")).value_or(0));
}

qint64 lineIdOf(const json::value &line)
{
    return intOf(member(line, "product_id")).value_or(0);
}

// Options are charged per unit: a price of 8.50 with options of 1.00 and 0.50, quantity 2, gives
// 20.00. A missing price counts as 0 and a missing quantity as 1.
double lineTotal(const json::value &line)
{
    double options = 0.0;
    for (const json::value &option : arrayOf(member(line, "options")))
        options += doubleOf(member(option, "price")).value_or(0.0);
    return roundMoney((doubleOf(member(line, "unit_price")).value_or(0.0) + options)
                      * double(intOf(member(line, "quantity")).value_or(1)));
}

} // namespace

// The next zone id starts one above the highest given: zones 2 and 5 make it 6. Change ids aren't
// restarted, so an id handed out before the reset doesn't come back.
void SandboxKitchen::reset(std::vector<KitchenZone> zones)
{
    m_zones = std::move(zones);
    m_nextZoneId = 1;
    for (const KitchenZone &zone : m_zones)
        m_nextZoneId = std::max(m_nextZoneId, zone.id + 1);
    m_changes.clear();
    m_finished.clear();
}

// The pointers lead into m_zones, so they hold only until a zone is created or deleted or the
// kitchen is reset.
QList<const KitchenZone *> SandboxKitchen::zonesOf(int entreprise) const
{
    QList<const KitchenZone *> found;
    for (const KitchenZone &zone : m_zones) {
        if (zone.entreprise == entreprise)
            found.append(&zone);
    }
    return found;
}

const KitchenZone *SandboxKitchen::zone(int entreprise, int id) const
{
    for (const KitchenZone &zone : m_zones) {
        if (zone.entreprise == entreprise && zone.id == id)
            return &zone;
    }
    return nullptr;
}

json::array SandboxKitchen::zonesJson(int entreprise) const
{
    json::array list;
    for (const KitchenZone *zone : zonesOf(entreprise)) {
        json::object item;
        item["id"] = zone->id;
        item["name"] = jsonString(zone->name);
        list.push_back(std::move(item));
    }
    return list;
}

QList<int> SandboxKitchen::articleZones(int entreprise, int articleId) const
{
    QList<int> ids;
    for (const KitchenZone *zone : zonesOf(entreprise)) {
        if (zone->articleIds.contains(articleId))
            ids.append(zone->id);
    }
    return ids;
}

void SandboxKitchen::setArticleZones(int entreprise, int articleId, const QList<int> &zoneIds)
{
    // Ids that are unknown or belong to another establishment have no effect. An empty list takes
    // the article out of all the establishment's zones.
    for (KitchenZone &zone : m_zones) {
        if (zone.entreprise != entreprise)
            continue;
        if (zoneIds.contains(zone.id))
            zone.articleIds.insert(articleId);
        else
            zone.articleIds.remove(articleId);
    }
}

// Checks the request before touching m_zones, so a refusal leaves the zones as they were. The
// error pointer may be null.
bool SandboxKitchen::applyZoneChange(int entreprise, const json::object &change, QString *error)
{
    auto refuse = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString action = textOf(member(change, "action"));
    const QString name = textOf(member(change, "name"));
    const int id = int(intOf(member(change, "id")).value_or(0));
    if (action == QLatin1String("create") || action == QLatin1String("rename")) {
        if (name.isEmpty())
            return refuse(QStringLiteral("Le nom de la zone est obligatoire."));
        if (name.size() > maxZoneNameLength)
            return refuse(QStringLiteral("Le nom de la zone dépasse %1 caractères.").arg(maxZoneNameLength));
        for (const KitchenZone *other : zonesOf(entreprise)) {
            // A zone is not compared with itself, so a rename may change just the case of its own
            // name, such as "bar" to "Bar".
            if (other->id != id && other->name.compare(name, Qt::CaseInsensitive) == 0)
                return refuse(QStringLiteral("Une zone porte déjà ce nom."));
        }
    }
    if (action == QLatin1String("create")) {
        if (zonesOf(entreprise).size() >= maxZones)
            return refuse(QStringLiteral("%1 zones au maximum.").arg(maxZones));
        // Ids only go up between resets. A finished mark left behind by a deleted zone can
        // therefore never apply to a new one.
        m_zones.push_back(KitchenZone{m_nextZoneId++, entreprise, name, {}});
        return true;
    }
    // Searched only after the create branch has returned, since push_back could invalidate the
    // iterator. The establishment must match too, so one can't rename or delete another's zone.
    const auto found = std::find_if(m_zones.begin(), m_zones.end(), [&](const KitchenZone &zone) {
        return zone.entreprise == entreprise && zone.id == id;
    });
    if (action != QLatin1String("rename") && action != QLatin1String("delete"))
        return refuse(QStringLiteral("Action de zone inconnue."));
    if (found == m_zones.end())
        return refuse(QStringLiteral("Zone introuvable."));
    if (action == QLatin1String("rename"))
        found->name = name;
    else
        m_zones.erase(found); // its articles, printers and devices lose it with it
    return true;
}

bool SandboxKitchen::lineInZone(const KitchenZone &zone, const json::value &line) const
{
    // A catalogue article is decided by the zone's own list alone; zone ids named in the line
    // count only for free lines. An article associated with no zone is therefore in none.
    const int article = articleOf(line);
    if (article > 0)
        return zone.articleIds.contains(article);
    const json::array named = arrayOf(member(line, "preparation_zone_ids"));
    // A free line that names no zone goes to all of them, so that it is not lost to the kitchen.
    if (named.empty())
        return true;
    return std::any_of(named.begin(), named.end(), [&zone](const json::value &id) { return intOf(&id).value_or(0) == zone.id; });
}

// The order is only read here: the caller has already put the line in it, or does so itself.
// Unlike changeLine, this neither changes the amount nor calls orderEdited.
qint64 SandboxKitchen::recordAddedLine(const StoredOrder &order, const json::object &line, const QDateTime &now)
{
    KitchenLineChange change;
    change.id = m_nextChangeId++;
    change.item = line;
    change.expiresAt = now.addMSecs(defaultChangeMs);
    auto &finished = m_finished[order.id];
    for (const KitchenZone *zone : zonesOf(order.entreprise))
        if (lineInZone(*zone, change.item))
            finished.erase(zone->id);
    m_changes[order.id].push_back(change);
    return change.id;
}

// Works on copies of the items and the amount and writes them back only at the end, so a refusal
// at any point leaves the order unchanged. The order's json, its reported changes and the
// restaurant's notice then follow in one go.
std::optional<json::object> SandboxKitchen::changeLine(Restaurant &restaurant, StoredOrder &order,
                                                       const json::object &command, const QDateTime &now, QString *error)
{
    auto refuse = [error](const QString &text) -> std::optional<json::object> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const QString action = textOf(member(command, "action"));
    const qint64 remaining = intOf(member(command, "remaining_ms")).value_or(defaultChangeMs);
    // Accepts 1 ms up to 24 hours; without remaining_ms the default of 120000 ms applies.
    if (remaining < 1 || remaining > 24 * 3600 * 1000)
        return refuse(QStringLiteral("Durée d’affichage invalide (remaining_ms)."));
    json::array items = arrayOf(member(order.json, "items"));
    double amount = doubleOf(member(order.json, "amount")).value_or(0.0);
    KitchenLineChange change;
    change.id = m_nextChangeId;
    change.expiresAt = now.addMSecs(remaining);
    if (action == QLatin1String("add")) {
        const int quantity = int(intOf(member(command, "quantity")).value_or(1));
        if (quantity < 1 || quantity > 999)
            return refuse(QStringLiteral("Quantité invalide."));
        qint64 lineId = qint64(order.id) * 100;
        for (const json::value &line : items)
            lineId = std::max(lineId, lineIdOf(line));
        for (const KitchenLineChange &earlier : m_changes[order.id])
            lineId = std::max(lineId, lineIdOf(earlier.item));
        json::object line;
        line["product_id"] = lineId + 1;
        const int articleId = int(intOf(member(command, "article_id")).value_or(0));
        if (articleId > 0) {
            const Article *article = restaurant.article(order.entreprise, articleId);
            if (!article)
                return refuse(QStringLiteral("Article %1 inconnu dans cet établissement.").arg(articleId));
            // Name, price and image come from the catalogue; those sent in the command are ignored
            // for an article.
            line["article_id"] = article->id;
            line["name"] = jsonString(article->name);
            line["unit_price"] = article->price;
            line["is_custom"] = false;
            line["image_url"] = jsonString(article->imageUrl);
        } else {
            const QString name = textOf(member(command, "name"));
            const std::optional<double> price = doubleOf(member(command, "unit_price"));
            // A price of 0 is allowed, but a missing or unreadable one is not.
            if (name.isEmpty() || !price || *price < 0.0)
                return refuse(QStringLiteral("Un article libre demande un nom et un prix."));
            line["article_id"] = 0;
            line["name"] = jsonString(name);
            line["unit_price"] = *price;
            line["is_custom"] = true;
            line["image_url"] = "";
        }
        line["quantity"] = quantity;
        line["discount_amount"] = 0.0;
        line["options"] = json::array();
        line["note"] = jsonString(textOf(member(command, "note")));
        line["is_prepared"] = false;
        line["preparation_pending"] = false;
        line["is_loyalty_reward"] = false;
        amount += lineTotal(line);
        // The items get a copy first, because the next line moves the line into the change.
        items.push_back(line);
        change.item = std::move(line);
        // The new line reopens the zones that prepare it.
        auto &finished = m_finished[order.id];
        for (const KitchenZone *zone : zonesOf(order.entreprise)) {
            if (lineInZone(*zone, change.item))
                finished.erase(zone->id);
        }
    } else if (action == QLatin1String("remove")) {
        const qint64 lineId = intOf(member(command, "product_id")).value_or(0);
        const auto found = std::find_if(items.begin(), items.end(),
                                        [lineId](const json::value &line) { return lineIdOf(line) == lineId; });
        if (found == items.end())
            return refuse(QStringLiteral("Ligne %1 introuvable dans la commande.").arg(lineId));
        // Checked after the search, so an unknown id is reported as such even when one line is
        // left.
        if (items.size() == 1)
            return refuse(QStringLiteral("La dernière ligne d’une commande ne se retire pas."));
        change.removal = true;
        // A copy, so the labels added below go into the reported change and not into the order.
        change.item = objectOf(&*found);
        // The kitchen names a change's options by their label.
        json::array options;
        for (const json::value &option : arrayOf(member(change.item, "options"))) {
            json::object labelled = objectOf(&option);
            labelled["label"] = jsonString(textOf(member(option, "value")));
            options.push_back(std::move(labelled));
        }
        change.item["options"] = std::move(options);
        // The total must be taken before the erase, which invalidates the iterator.
        amount -= lineTotal(*found);
        items.erase(found);
    } else {
        return refuse(QStringLiteral("Action de ligne inconnue (add ou remove)."));
    }
    // No refusal follows from here on, so the change id is used up only by a change that goes
    // through.
    ++m_nextChangeId;
    order.json["items"] = std::move(items);
    // The amount may be lower than the sum of the lines. Taking a line of 8.00 off an amount of
    // 5.00 gives 0.00, not -3.00.
    order.json["amount"] = roundMoney(std::max(0.0, amount));
    m_changes[order.id].push_back(change);
    // Called once order.json holds the new items and amount, so that the restaurant is given the
    // finished edit.
    restaurant.orderEdited(order);
    return change.item;
}

// The pointers lead into the stored changes and hold until the next change to this order or a
// reset.
std::vector<const KitchenLineChange *> SandboxKitchen::activeChanges(int orderId, const QDateTime &now) const
{
    std::vector<const KitchenLineChange *> active;
    const auto found = m_changes.find(orderId);
    if (found == m_changes.end())
        return active;
    for (const KitchenLineChange &change : found->second) {
        // A change that expires exactly at now is already left out. It is skipped, not deleted, as
        // changeLine still needs its line id.
        if (change.expiresAt > now)
            active.push_back(&change);
    }
    return active;
}

bool SandboxKitchen::zoneFinished(int orderId, int zoneId) const
{
    const auto found = m_finished.find(orderId);
    return found != m_finished.end() && found->second.count(zoneId) > 0;
}

// A zone that is not finished blocks the order only if one of its lines belongs there. With the
// bar finished and nothing for the grill, the answer is true; an order without lines gives true as
// well.
bool SandboxKitchen::allZonesFinished(int entreprise, const json::object &order) const
{
    const int orderId = int(intOf(member(order, "id")).value_or(0));
    for (const KitchenZone *zone : zonesOf(entreprise)) {
        if (zoneFinished(orderId, zone->id))
            continue;
        for (const json::value &line : arrayOf(member(order, "items"))) {
            if (lineInZone(*zone, line))
                return false;
        }
    }
    return true;
}

SandboxKitchen &kitchenOf(SandboxServer &server)
{
    // The result is dereferenced as it is, so the kitchen must already be a direct child of the
    // server when this is called.
    return *server.findChild<SandboxKitchen *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace p4v::sandbox
