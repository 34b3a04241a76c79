/*
 * Holds the choice made in a product's option groups and turns it into order line options and
 * prices. Taps go through change(), which applies the group's kind and cap, then setQuantity()
 * writes the map. optionsFor() expands the map into one line option per unit, from which the ids
 * and the price are taken. p4vSelectionFromLine goes the other way and rebuilds a selection from a
 * saved line. The cap is enforced in change() and checked in problem(), but not in setQuantity().
 */
#include "orders/rules/product_options.h"

#include <algorithm>

#include "orders/rules/order_vocabulary.h"

P4VOptionGroupKind p4vOptionGroupKind(const ProductOptionGroup &group)
{
    // singleChoice is tested first and wins when both flags are set.
    if (group.singleChoice)
        return P4VOptionGroupKind::singleChoice;
    if (group.multipleWithoutQuantity)
        return P4VOptionGroupKind::multipleWithoutQuantity;
    return P4VOptionGroupKind::quantity;
}

std::int64_t p4vOptionGroupCap(const ProductOptionGroup &group)
{
    if (group.maxChoices >= 1)
        return group.maxChoices;
    // The floor of 1 covers a group without options.
    return std::max<std::int64_t>(1, group.options.size());
}

std::int64_t P4VProductOptionSelection::total(const ProductOptionGroup &group) const
{
    // find() is used because operator[] would insert an empty group, which a const method can't
    // do.
    const auto found = m_chosen.find(group.id);
    if (found == m_chosen.end())
        return 0;
    std::int64_t sum = 0;
    for (const auto &[option, quantity] : found->second)
        sum += quantity;
    return sum;
}

std::int64_t P4VProductOptionSelection::quantity(const ProductOptionGroup &group, const ProductOptionItem &option) const
{
    const auto found = m_chosen.find(group.id);
    if (found == m_chosen.end())
        return 0;
    const auto chosen = found->second.find(option.id);
    return chosen == found->second.end() ? 0 : chosen->second;
}

void P4VProductOptionSelection::setQuantity(const ProductOptionGroup &group, const ProductOptionItem &option,
                                            std::int64_t quantity)
{
    auto &options = m_chosen[group.id];
    const P4VOptionGroupKind kind = p4vOptionGroupKind(group);
    // The previous choice goes first, so choosing another option replaces it.
    if (kind == P4VOptionGroupKind::singleChoice)
        options.clear();
    if (quantity < 1)
        options.erase(option.id);
    else
        options[option.id] = kind == P4VOptionGroupKind::quantity ? quantity : 1;
    // An emptied group must be removed: isEmpty() looks only at the outer map, and == would see a
    // difference between two selections that choose nothing.
    if (options.empty())
        m_chosen.erase(group.id);
}

void P4VProductOptionSelection::change(const ProductOptionGroup &group, const ProductOptionItem &option, int delta)
{
    const std::int64_t current = quantity(group, option);
    std::int64_t next = 0;
    if (p4vOptionGroupKind(group) != P4VOptionGroupKind::quantity) {
        // In these groups the sign of delta has no effect; the tap simply flips the option.
        next = current > 0 ? 0 : 1;
    } else {
        // The cap counts the whole group, not this option. With a cap of 3 and 2 + 1 chosen,
        // another tap is ignored, while a minus still passes.
        if (delta >= 0 && total(group) >= p4vOptionGroupCap(group))
            return;
        // From 1, a minus gives 0, which setQuantity() treats as a removal.
        next = current + delta;
    }
    setQuantity(group, option, next);
}

QList<OrderLineOption> P4VProductOptionSelection::optionsFor(const QList<ProductOptionGroup> &groups) const
{
    QList<OrderLineOption> lines;
    for (const ProductOptionGroup &group : groups) {
        for (const ProductOptionItem &option : group.options) {
            const std::int64_t count = quantity(group, option);
            // An option chosen twice gives two identical lines, each at the unit price, so
            // p4vOptionsPrice can sum them without knowing quantities.
            for (std::int64_t unit = 0; unit < count; ++unit) {
                OrderLineOption line;
                line.optionId = option.id;
                line.uuidOption = option.uuid;
                line.base = group.name;
                line.value = option.name;
                line.price = option.price;
                lines.append(line);
            }
        }
    }
    return lines;
}

std::optional<QString> P4VProductOptionSelection::problem(const QList<ProductOptionGroup> &groups) const
{
    for (const ProductOptionGroup &group : groups) {
        const std::int64_t chosen = total(group);
        if (group.required && chosen == 0)
            return QStringLiteral("Choisis une option pour ") + group.name + u'.';
        if (p4vOptionGroupKind(group) != P4VOptionGroupKind::quantity)
            continue;
        const std::int64_t cap = p4vOptionGroupCap(group);
        // This can happen with a selection rebuilt from a line, as that path skips the check in
        // change().
        if (chosen > cap)
            return QStringLiteral("Maximum de ") + QString::number(cap) + QStringLiteral(" choix pour ") + group.name + u'.';
    }
    return std::nullopt;
}

QList<std::int64_t> p4vOptionIdsOf(const QList<OrderLineOption> &options)
{
    QList<std::int64_t> ids;
    for (const OrderLineOption &option : options)
        if (option.optionId > 0)
            ids.append(option.optionId);
    return ids;
}

double p4vOptionsPrice(const QList<OrderLineOption> &options)
{
    double sum = 0;
    for (const OrderLineOption &option : options)
        sum += option.price;
    return sum;
}

double p4vProductSelectionTotal(double productPrice, bool reward, const QList<OrderLineOption> &options,
                                std::int64_t quantity)
{
    // The options stay charged on a reward. At 10.00 with 1.50 of options and a quantity of 2, the
    // total is 23.00, or 3.00 as a reward.
    return ((reward ? 0.0 : productPrice) + p4vOptionsPrice(options)) * double(quantity);
}

QString p4vProductOptionsAddLabel(double total, bool reward)
{
    const QString separator = QStringLiteral(" \u2022 ");
    if (!reward)
        return QStringLiteral("Ajouter") + separator + p4vMoneyText(total);
    // The small margin keeps a rounding residue from showing a price on a free gift.
    if (total > 0.0001)
        return QStringLiteral("Ajouter le cadeau") + separator + p4vMoneyText(total);
    return QStringLiteral("Ajouter le cadeau");
}

std::optional<CatalogProduct> p4vMatchCatalogProduct(const QList<CatalogProduct> &products, const OrderLineItem &line)
{
    for (const CatalogProduct &product : products) {
        // With an article id, the name is not compared at all. The first product that fits is
        // returned.
        const bool fits = line.articleId < 1 ? product.name == line.name : product.id == line.articleId;
        if (fits)
            return product;
    }
    return std::nullopt;
}

P4VProductOptionSelection p4vSelectionFromLine(const QList<ProductOptionGroup> &groups, const OrderLineItem &line)
{
    P4VProductOptionSelection selection;
    for (const ProductOptionGroup &group : groups) {
        for (const ProductOptionItem &option : group.options) {
            std::int64_t count = 0;
            for (const OrderLineOption &chosen : line.options) {
                // When both sides have a uuid it alone decides: a mismatch is not retried by name.
                const bool byUuid = !chosen.uuidOption.isEmpty() && !option.uuid.isEmpty();
                const bool matches = byUuid ? chosen.uuidOption == option.uuid
                                            : chosen.base == group.name && chosen.value == option.name;
                if (matches)
                    ++count;
            }
            // In a single-choice group each call replaces the one before, so if several options
            // match, the last one in group order remains.
            if (count > 0)
                selection.setQuantity(group, option, count);
        }
    }
    return selection;
}
