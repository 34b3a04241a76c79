#pragma once
// An order as the server sends it, with its lines, options, payments, VAT lines, discounts and
// history entries. Plain values: read leniently from the server's JSON, copied freely.

#include <cstdint>
#include <optional>

#include <boost/json/fwd.hpp>
#include <QList>
#include <QString>

#include "api/catalog.h"

struct OrderLineOption {
    std::int64_t optionId = 0;
    QString uuidOption;
    QString base;  // the option group's label
    QString value; // the option's label
    double price = 0.0;

    static OrderLineOption fromApiJson(const boost::json::value &json);
    static OrderLineOption fromApiJson(const boost::json::object &json);
    bool operator==(const OrderLineOption &) const = default;
};

struct OrderLineItem {
    std::int64_t productId = 0; // the order line's id
    std::int64_t articleId = 0;
    std::int64_t quantity = 1;
    bool isLoyaltyReward = false;
    bool isPrepared = false;
    bool preparationPending = false;
    bool isCustom = false;
    QString name = QStringLiteral("Article");
    double unitPrice = 0.0;
    double discountAmount = 0.0;
    QList<OrderLineOption> options;
    QString note;
    QString imageAsset = p4vAppLogoAsset();
    QString imageUrl;

    static OrderLineItem fromApiJson(const boost::json::value &json);
    static OrderLineItem fromApiJson(const boost::json::object &json);

    double optionsTotal() const;
    double unitTotal() const { return unitPrice + optionsTotal(); }
    // Discounts are not subtracted here.
    double total() const { return unitTotal() * static_cast<double>(quantity); }
    bool operator==(const OrderLineItem &) const = default;
};

struct OrderPaymentLine {
    std::int64_t id = 0;
    QString label;
    double amount = 0.0; // positive for payments and refunds alike
    bool isRefund = false;

    static OrderPaymentLine fromApiJson(const boost::json::value &json);
    static OrderPaymentLine fromApiJson(const boost::json::object &json);
    bool operator==(const OrderPaymentLine &) const = default;
};

struct OrderVatLine {
    double rate = 0.0; // percent
    double amount = 0.0;

    static OrderVatLine fromApiJson(const boost::json::value &json);
    static OrderVatLine fromApiJson(const boost::json::object &json);
    bool operator==(const OrderVatLine &) const = default;
};

struct OrderDiscountLine {
    std::int64_t id = 0;
    QString label = QStringLiteral("Remise commande");
    double amount = 0.0;

    static OrderDiscountLine fromApiJson(const boost::json::value &json);
    static OrderDiscountLine fromApiJson(const boost::json::object &json);
    bool operator==(const OrderDiscountLine &) const = default;
};

struct OrderTimelineEvent {
    QString actionLabel = QStringLiteral("Action");
    QString details;
    QString source;
    QString userName;
    QString createdAt;
    QString tone = QStringLiteral("warning");
    QString icon = QStringLiteral("clock");

    static OrderTimelineEvent fromApiJson(const boost::json::value &json);
    static OrderTimelineEvent fromApiJson(const boost::json::object &json);
    bool operator==(const OrderTimelineEvent &) const = default;
};

// The fields Order::copyWith may change; an unset member keeps the order's value, so a
// copy never clears coverCount, tableNumber or paidProductIds.
struct OrderChanges {
    std::optional<QString> articleDisplayMode;
    std::optional<std::int64_t> coverCount;
    std::optional<QList<OrderLineItem>> items;
    std::optional<QString> mode;
    std::optional<QList<std::int64_t>> paidProductIds;
    std::optional<QList<OrderPaymentLine>> paymentLines;
    std::optional<std::int64_t> paymentStatus;
    std::optional<QString> preparationDuration;
    std::optional<std::int64_t> preparationState;
    std::optional<std::int64_t> preparePriority;
    std::optional<QString> rayonDisplayMode;
    std::optional<QString> tableNumber;
};

struct Order {
    std::int64_t id = 0;
    QString uuid;
    QString reference;
    std::optional<QString> referenceDisplay;
    std::int64_t customerId = 0;
    QString customer;
    std::optional<QString> clientShort;
    std::int64_t customerOrderCount = 0;
    QString mode = QStringLiteral("sp");
    std::int64_t statusCode = 0;
    std::int64_t statusPreparation = 0;
    std::int64_t preparePriority = 0;
    std::int64_t paymentStatus = 0;
    std::optional<std::int64_t> coverCount;
    std::optional<QString> tableNumber;
    std::optional<QList<std::int64_t>> paidProductIds; // a set, in first-seen order
    QString type = QStringLiteral("caisse");
    std::int64_t integratorId = 0;
    QString platformClient;
    QString restaurantUuid;
    QString restaurantName;
    QString platformLabel;
    bool hasReadyPhoto = false;
    bool hasDeliveryPhoto = false;
    bool showCameraButton = false;
    QString photoReadyUrl;
    QString photoDeliveryUrl;
    double amount = 0.0;
    double promotion = 0.0;
    double deliveryFee = 0.0;
    double platformFee = 0.0;
    double vatTotal = 0.0;
    QList<OrderVatLine> vatLines;
    QList<OrderPaymentLine> paymentLines;
    QList<OrderDiscountLine> orderDiscounts;
    QString note;
    QString deliveryInstructions;
    QString urlTracking;
    QString phone;
    QString pinCode;
    QString supportPhone;
    QString supportPinCode;
    QString deliveryPhone;
    QString deliveryPinCode;
    QString driverName;
    QString driverPhotoUrl;
    QString adresse;
    QString complement;
    QString zip;
    QString city;
    QString pays;
    QString preparationDuration;
    std::int64_t preparationState = 0;
    QString platformReadyAt;
    QString platformEstimation;
    QString createdAt;
    QString dateEnvoi;
    QString datePreparation;
    QString deliveryStartedAt;
    QString address;
    QList<OrderLineItem> items;
    std::optional<QString> logoAsset;
    std::optional<QString> logoUrl;
    QString articleDisplayMode; // "simple", "image" or empty
    QString rayonDisplayMode;
    QList<CatalogRayon> catalogRayons;
    QList<CatalogProduct> catalogProducts;

    // Whether the payload stated these lists (as arrays, even empty). A stated empty list is
    // the order's real state and is not filled from an older copy by withFallbackDataFrom.
    bool itemsStated = false;
    bool paymentLinesStated = false;
    bool vatLinesStated = false;

    static Order fromApiJson(const boost::json::value &json);
    static Order fromApiJson(const boost::json::object &json);

    Order copyWith(const OrderChanges &changes) const;
    // This order with its missing parts taken from an older copy of the same order.
    Order withFallbackDataFrom(const Order &older) const;
    // True when payments minus refunds leave more than 0.0001 €.
    bool hasRefundablePayment() const;

    bool operator==(const Order &) const = default;
};
