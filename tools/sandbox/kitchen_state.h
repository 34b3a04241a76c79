#pragma once
// The sandbox kitchen: the preparation zones of each establishment with their articles, the
// lines added to or removed from orders after they went to the kitchen (each reported for a
// while as a line change), and the zones that finished their part of an order.
// Found in process with server.findChild<SandboxKitchen *>().

#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>

#include "sandbox/json_values.h"

namespace p4v::sandbox {

class Restaurant;
class SandboxServer;
struct StoredOrder;

struct KitchenZone {
    int id = 0;
    int entreprise = 0;
    QString name;
    QSet<int> articleIds;
};

struct KitchenLineChange {
    qint64 id = 0;
    bool removal = false;
    json::object item; // the line as the order carries it
    QDateTime expiresAt;
};

class SandboxKitchen : public QObject {
    Q_OBJECT
public:
    static constexpr int maxZones = 10;
    static constexpr int maxZoneNameLength = 60;
    static constexpr int defaultChangeMs = 120000;

    explicit SandboxKitchen(QObject *parent = nullptr) : QObject(parent) {}

    // Replaces everything with the zones of the fixtures (changes and finished zones go).
    void reset(std::vector<KitchenZone> zones);

    QList<const KitchenZone *> zonesOf(int entreprise) const;
    const KitchenZone *zone(int entreprise, int id) const;
    // Zone changes of the settings ("create", "rename", "delete"); the error says what is wrong.
    bool applyZoneChange(int entreprise, const json::object &change, QString *error);
    json::array zonesJson(int entreprise) const;
    // The zones of the establishment that prepare the article, in zone order.
    QList<int> articleZones(int entreprise, int articleId) const;
    // The article's zones as the article editor saves them: exactly those of zoneIds.
    void setArticleZones(int entreprise, int articleId, const QList<int> &zoneIds);

    // Whether a line belongs to a zone: its article is associated with it (free lines belong to
    // every zone, or to the zones they name in "preparation_zone_ids").
    bool lineInZone(const KitchenZone &zone, const json::value &line) const;

    // Adds a line to an order (an article of the catalogue or a free line) or removes one, and
    // reports it as a line change for remainingMs. Answers the change's item.
    std::optional<json::object> changeLine(Restaurant &restaurant, StoredOrder &order, const json::object &command,
                                           const QDateTime &now, QString *error);
    // A line the order page added while the order is in the kitchen: reported as an added line
    // for the usual time, and the zones that prepare it open again. Answers the change's id.
    qint64 recordAddedLine(const StoredOrder &order, const json::object &line, const QDateTime &now);
    // The order's changes still reported at now.
    std::vector<const KitchenLineChange *> activeChanges(int orderId, const QDateTime &now) const;

    // A zone finished its part of an order.
    void finishZone(int orderId, int zoneId) { m_finished[orderId].insert(zoneId); }
    bool zoneFinished(int orderId, int zoneId) const;
    // Every zone holding a line of the order has finished.
    bool allZonesFinished(int entreprise, const json::object &order) const;

private:
    std::vector<KitchenZone> m_zones;
    int m_nextZoneId = 1;
    std::map<int, std::vector<KitchenLineChange>> m_changes;
    qint64 m_nextChangeId = 1;
    std::map<int, std::set<int>> m_finished;
};

// The server's kitchen (created when the kitchen routes are registered).
SandboxKitchen &kitchenOf(SandboxServer &server);

} // namespace p4v::sandbox
