/*
 * Prepares loyalty phone numbers and discount values for a request. The field functions filter an
 * edit and lay out its text, while p4vCartPhoneForSearch produces the form that
 * p4vIsLoyaltySearchPhone can judge. None of them keeps state or reports an error beyond an empty
 * optional, false or 0.
 */
#include "orders/rules/loyalty_rules.h"

#include <cmath>

#include <QRegularExpression>

#include "core/settings_rules.h"
#include "orders/rules/money_entry.h"

namespace {

QString withoutWhitespace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace

QString p4vFormatLoyaltyPhone(const QString &text)
{
    return p4vFormatFrenchPhone(text);
}

QString p4vCartPhoneForSearch(const QString &text)
{
    const QString bare = withoutWhitespace(text);
    if (bare.startsWith(u'+')) {
        static const QRegularExpression french(QStringLiteral("^\\+33[1-9]\\d{8}$"));
        // "+33 6 12 34 56 78" is stripped to "+33612345678"; dropping three characters and
        // prefixing 0 gives "0612345678".
        if (french.match(bare).hasMatch())
            return p4vFormatLoyaltyPhone(u'0' + bare.mid(3));
        return bare;
    }
    return p4vFormatLoyaltyPhone(bare);
}

bool p4vIsLoyaltySearchPhone(const QString &text)
{
    static const QRegularExpression tenDigits(QStringLiteral("^\\d{10}$"));
    QString bare = text;
    bare.remove(u' ');
    return tenDigits.match(bare).hasMatch();
}

std::optional<QString> p4vCartPhoneFieldEdit(const QString &text)
{
    const QString bare = withoutWhitespace(text);
    const QRegularExpressionMatch match = cartPhoneDraft().match(bare);
    // The whole text must match ("$" alone would also accept a final line break).
    if (!match.hasMatch() || match.capturedLength(0) != bare.size())
        return std::nullopt;
    // The test ran on the bare text, but the spaces are kept in the result; 14 characters hold ten
    // digits in five pairs with four spaces.
    return text.left(14);
}

QString p4vCartPhoneFieldFormat(const QString &text)
{
    if (text.startsWith(u'+'))
        return withoutWhitespace(text);
    return p4vFormatLoyaltyPhone(text);
}

double p4vDiscountValue(const QString &text)
{
    QString normalized = text.trimmed();
    normalized.replace(u',', u'.');
    bool ok = false;
    const double value = normalized.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

std::int64_t p4vDiscountProductId(const QString &scope, std::int64_t articleId)
{
    return scope == kP4VDiscountScopeProduct ? articleId : 0;
}
