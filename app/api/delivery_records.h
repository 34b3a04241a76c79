#pragma once
// The live dispatch map: delivery orders waiting for a driver or on their way, recent driver
// positions and every driver of the establishment. A change is a copy with fields assigned.

#include <cstdint>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <QList>
#include <QString>

struct P4VDeliveryMapOrder {
    std::int64_t id = 0;
    QString reference;
    std::int64_t status = 0;
    QString customer;
    QString phone;
    QString pinCode;
    QString address;
    QString deliveryInstructions;
    double deliveryLat = 0.0;
    double deliveryLng = 0.0;
    std::int64_t assignedDriverUserId = 0; // 0 or less: not assigned
    std::int64_t assignedSortIndex = 0;    // from 1; 0 or less: no position
    QString assignedDriverName;
    QString assignedDriverColor;
    std::int64_t driverUserId = 0;
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;
    QString driverRecordedAt;
    std::int64_t driverAgeSeconds = 0;

    static P4VDeliveryMapOrder fromApiJson(const boost::json::object &json);
    // A point on the equator or the Greenwich meridian counts as unknown.
    bool hasCoordinates() const;
    bool operator==(const P4VDeliveryMapOrder &) const = default;
};

struct P4VDeliveryMapLiveDriver {
    std::int64_t orderId = 0;
    std::int64_t driverUserId = 0;
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;
    double lat = 0.0;
    double lng = 0.0;
    std::int64_t ageSeconds = 0; // smaller is fresher

    static P4VDeliveryMapLiveDriver fromApiJson(const boost::json::object &json);
    bool hasCoordinates() const;
    bool operator==(const P4VDeliveryMapLiveDriver &) const = default;
};

struct P4VDeliveryMapDriverUser {
    std::int64_t driverUserId = 0;
    QString driverName;
    QString driverPhotoUrl;
    QString driverColor;

    static P4VDeliveryMapDriverUser fromApiJson(const boost::json::object &json);
    bool operator==(const P4VDeliveryMapDriverUser &) const = default;
};

struct P4VDeliveryMapResult {
    QList<P4VDeliveryMapOrder> orders;
    QList<P4VDeliveryMapLiveDriver> drivers;
    QList<P4VDeliveryMapDriverUser> driversPool;

    static P4VDeliveryMapResult fromApiJson(const boost::json::value &json);
    bool operator==(const P4VDeliveryMapResult &) const = default;
};
