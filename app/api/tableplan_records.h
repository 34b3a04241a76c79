#pragma once
// The dining-room plan as the server sends it: zones, tables with place, size, rotation and live
// state, and the order sitting on each table. A change is a copy with fields assigned.

#include <cstdint>
#include <optional>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

struct P4VTablePlanZone {
    std::int64_t id = 0; // 0: the built-in default zone
    QString name;

    static P4VTablePlanZone fromApiJson(const boost::json::object &json);
    boost::json::object toApiJson() const;
    bool operator==(const P4VTablePlanZone &) const = default;
};

// The one zone a plan without zones gets.
const QList<P4VTablePlanZone> &p4vDefaultTablePlanZones();

struct P4VTablePlanStatus {
    QString label = QStringLiteral("disponible");
    QString tone = QStringLiteral("second"); // trimmed, lower case

    static P4VTablePlanStatus fromApiJson(const boost::json::object &json);
    bool operator==(const P4VTablePlanStatus &) const = default;
};

struct P4VTablePlanOrder {
    std::int64_t id = 0; // 0 or less: no order
    QString badgeLabel;
    bool badgeHasCovers = false;
    std::int64_t status = 0;
    std::int64_t statusPreparation = 0;
    std::int64_t statusPaiement = 0;

    static P4VTablePlanOrder fromApiJson(const boost::json::object &json);
    bool operator==(const P4VTablePlanOrder &) const = default;
};

// The drawn size of a table by its covers (2, 4, 6, 8 or 10; anything else counts as 2).
QSize p4vTablePlanDefaultSize(std::int64_t covers);
std::int64_t p4vNormalizeTableCovers(std::int64_t covers);

struct P4VTablePlanTable {
    std::int64_t id = 0; // 0: created in the editor, never saved
    std::int64_t zoneId = 0;
    QString tableNumber;
    std::int64_t covers = 2;
    double posX = 0.0;
    double posY = 0.0;
    std::int64_t rotationDeg = 0; // 0..359
    std::int64_t orderIndex = 0;
    std::int64_t widthPx = 80;
    std::int64_t heightPx = 100;
    P4VTablePlanStatus status;
    std::optional<P4VTablePlanOrder> order;

    static P4VTablePlanTable fromApiJson(const boost::json::object &json);
    // Width and height at least 1, swapped when the table stands at 90° or 270°.
    QSizeF renderedSize() const;
    bool operator==(const P4VTablePlanTable &) const = default;
};

struct P4VTablePlanResult {
    QList<P4VTablePlanTable> tables;
    QList<P4VTablePlanZone> zones = p4vDefaultTablePlanZones(); // never empty
    std::int64_t revision = 0;

    static P4VTablePlanResult fromApiJson(const boost::json::value &json);
    bool operator==(const P4VTablePlanResult &) const = default;
};
