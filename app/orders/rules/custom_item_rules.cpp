/*
 * Builds the rate list and price patterns once, on first call, and returns references that last
 * for the program's run; the draft pattern admits unfinished input that the amount pattern
 * refuses.
 */
#include "orders/rules/custom_item_rules.h"

const QStringList &p4vCustomItemVatRates()
{
    static const QStringList rates{QStringLiteral("4"),  QStringLiteral("5"),  QStringLiteral("5.5"), QStringLiteral("7"),
                                   QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("20"),  QStringLiteral("21"),
                                   QStringLiteral("22"), QStringLiteral("23")};
    return rates;
}

QString p4vCustomItemVatLabel(const QString &rate)
{
    return QString(rate).replace(u'.', u',') + QStringLiteral(" %");
}

const QRegularExpression &p4vCustomPriceDraft()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{0,4}(?:[.,][0-9]{0,2})?$"));
    return pattern;
}

const QRegularExpression &p4vCustomPriceAmount()
{
    // At least one digit is needed: "12," and ",5" pass, while "" and "," match only the draft.
    static const QRegularExpression pattern(QStringLiteral("^(?:[0-9]{1,4}(?:[.,][0-9]{0,2})?|[.,][0-9]{1,2})$"));
    return pattern;
}

QString p4vCustomPriceText(const QString &typed)
{
    return typed.trimmed().replace(u',', u'.');
}
