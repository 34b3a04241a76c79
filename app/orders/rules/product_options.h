#pragma once
// The options chosen for one line: the three kinds of option group and their caps, the reaction
// to a tap, the line options a choice expands to, the checks before a line is added or saved,
// and how an existing line's options are found again in its product's groups.

#include <cstdint>
#include <map>
#include <optional>

#include <QList>
#include <QMetaType>
#include <QString>

#include "api/catalog.h"
#include "api/order.h"

enum class P4VOptionGroupKind {
    singleChoice,             // one option at most
    multipleWithoutQuantity,  // any number of options, each once
    quantity,                 // options counted, up to the group's cap in all
};
P4VOptionGroupKind p4vOptionGroupKind(const ProductOptionGroup &group);
// A quantity group's cap: its max choices when at least 1, else its number of options, at least 1.
std::int64_t p4vOptionGroupCap(const ProductOptionGroup &group);

class P4VProductOptionSelection {
public:
    // Sum of the group's chosen quantities.
    std::int64_t total(const ProductOptionGroup &group) const;
    std::int64_t quantity(const ProductOptionGroup &group, const ProductOptionItem &option) const;
    // Below 1 removes the option; single-choice groups hold one option, and only quantity groups
    // keep a quantity above 1.
    void setQuantity(const ProductOptionGroup &group, const ProductOptionItem &option, std::int64_t quantity);
    // A tap (+1) or a minus (−1): toggles in the groups without quantity; in a quantity group an
    // addition stops at the cap.
    void change(const ProductOptionGroup &group, const ProductOptionItem &option, int delta);
    // One line option per chosen unit, group by group and option by option in the groups' order.
    QList<OrderLineOption> optionsFor(const QList<ProductOptionGroup> &groups) const;
    // The first problem of the groups in order, none when the choice may be sent.
    std::optional<QString> problem(const QList<ProductOptionGroup> &groups) const;

    bool isEmpty() const { return m_chosen.empty(); }
    bool operator==(const P4VProductOptionSelection &) const = default;

private:
    std::map<std::int64_t, std::map<std::int64_t, std::int64_t>> m_chosen; // group id → option id → quantity
};

// The ids above 0 of the line options, in order (an option chosen twice is there twice).
QList<std::int64_t> p4vOptionIdsOf(const QList<OrderLineOption> &options);
// Sum of the options' prices.
double p4vOptionsPrice(const QList<OrderLineOption> &options);

// What the options dialog gives back.
struct P4VProductSelectionResult {
    std::int64_t quantity = 1;
    QList<OrderLineOption> options;
    QList<std::int64_t> optionIds;
    QString note;
    bool operator==(const P4VProductSelectionResult &) const = default;
};
Q_DECLARE_METATYPE(P4VProductSelectionResult)

// The price of the dialog's choice: (the product's price, 0 for a reward, plus the options) times
// the quantity.
double p4vProductSelectionTotal(double productPrice, bool reward, const QList<OrderLineOption> &options,
                                std::int64_t quantity);
// "Ajouter • 12.50€"; for a reward "Ajouter le cadeau • 1.50€", or "Ajouter le cadeau" when free.
QString p4vProductOptionsAddLabel(double total, bool reward);

// ---- Line editor

// The catalogue product of a line: by article id, or by exact name for a line without one.
std::optional<CatalogProduct> p4vMatchCatalogProduct(const QList<CatalogProduct> &products, const OrderLineItem &line);
// The line's options counted back into the groups: by uuid when both sides have one, else by the
// group's name and the option's name.
P4VProductOptionSelection p4vSelectionFromLine(const QList<ProductOptionGroup> &groups, const OrderLineItem &line);
