#pragma once
// The catalogue as the order page offers it: articles with their option groups, and rayons.

#include <cstdint>

#include <boost/json/fwd.hpp>
#include <QColor>
#include <QList>
#include <QString>

// The picture that lines, catalogue products and empty images fall back to.
inline const QString &p4vAppLogoAsset()
{
    static const QString asset = QStringLiteral("assets/images/app-logo.png");
    return asset;
}

// Stock state text ("danger", "warning", anything else) to its colour, and its badge tint.
QColor p4vStockColor(const QString &state);
QColor p4vStockBackground(const QString &state);

struct ProductOptionItem {
    std::int64_t id = 0;
    QString name;
    double price = 0.0; // added to one unit of the line
    QString uuid;

    static ProductOptionItem fromApiJson(const boost::json::value &json);
    static ProductOptionItem fromApiJson(const boost::json::object &json);
    bool operator==(const ProductOptionItem &) const = default;
};

struct ProductOptionGroup {
    std::int64_t id = 0;
    QString name;
    bool singleChoice = true;
    bool multipleWithoutQuantity = false;
    bool required = false;
    bool editOnly = false;
    std::int64_t maxChoices = 0;
    QList<ProductOptionItem> options;

    static ProductOptionGroup fromApiJson(const boost::json::value &json);
    static ProductOptionGroup fromApiJson(const boost::json::object &json);
    bool operator==(const ProductOptionGroup &) const = default;
};

struct CatalogProduct {
    std::int64_t id = 0;
    QString name = QStringLiteral("Article");
    double price = 0.0;
    QList<std::int64_t> rayonIds;
    bool hasOptions = false;
    QList<ProductOptionGroup> optionGroups;
    QString stockLabel = QStringLiteral("disponible");
    QColor stockColor = p4vStockColor(QString());
    QColor stockBackground = p4vStockBackground(QString());
    QString imageAsset = p4vAppLogoAsset();
    QString imageUrl;

    static CatalogProduct fromApiJson(const boost::json::value &json);
    static CatalogProduct fromApiJson(const boost::json::object &json);
    // The groups offered when the article is added (the line editor offers them all).
    QList<ProductOptionGroup> additionOptionGroups() const;
    bool operator==(const CatalogProduct &) const = default;
};

struct CatalogRayon {
    std::int64_t id = 0;
    QString name;
    QString imageUrl;
    QColor color = QColor::fromRgba(0xFF2DC702);
    std::int64_t parentId = 0;

    static CatalogRayon fromApiJson(const boost::json::value &json);
    static CatalogRayon fromApiJson(const boost::json::object &json);
    bool operator==(const CatalogRayon &) const = default;
};
