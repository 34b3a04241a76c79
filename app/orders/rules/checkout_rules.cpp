/*
 * Turns typed answers and order fields into the JSON values of the checkout. The customer form
 * starts from p4vCheckoutCustomerDraft and its draft becomes an object through
 * p4vCheckoutCustomerMap, a shape that fits the customer answer of p4vCheckoutBody. Phone
 * formatting and validation both go through p4vCheckoutPhoneDigits, so they judge the same digits.
 * Nothing is kept between calls except the compiled patterns.
 */
#include "orders/rules/checkout_rules.h"

#include <limits>

#include <QRegularExpression>
#include <QStringList>

#include "core/readers.h"
#include "core/settings_rules.h"

std::optional<int> p4vParseCustomCovers(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    // Decimals, empty text and numbers beyond 64 bits clear ok. The upper bound is tested before
    // narrowing, so 2147483648 is refused instead of wrapping in the cast.
    if (!ok || value < 1 || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

QString p4vInvalidCoversText()
{
    return QString::fromUtf16(u"Saisissez un nombre entier de couverts supérieur à zéro.");
}

boost::json::object p4vCheckoutBody(const std::optional<QString> &requestId, const P4VCheckoutAnswers &answers)
{
    boost::json::object body;
    // Presence decides, not content: an optional holding an empty string still writes its key. The
    // same goes for the table.
    if (requestId)
        body["request_id"] = requestId->toStdString();
    body["mode"] = answers.modeKey.toStdString();
    if (answers.covers)
        body["cover_count"] = *answers.covers;
    if (answers.table)
        body["table_number"] = answers.table->toStdString();
    if (answers.customer)
        body["customer"] = *answers.customer;
    return body;
}

// ---- Telephone numbers

QString p4vCheckoutPhoneDigits(const QString &text)
{
    // compact keeps the plus signs needed to recognise the international prefix; digits is the
    // plain fallback when that pattern does not match.
    QString compact;
    QString digits;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') {
            compact.append(ch);
            digits.append(ch);
        } else if (ch == u'+') {
            compact.append(ch);
        }
    }
    // "+33 6 12 34 56 78" is the national 06 12 34 56 78, not "33 61 23 45 67".
    static const QRegularExpression international(QStringLiteral("^(?:\\+33|0033)([0-9]{9})$"));
    const QRegularExpressionMatch match = international.match(compact);
    // "0033612345678" captures "612345678" and becomes "0612345678". This must come before the cut
    // to ten, which would keep the prefix and lose the last digits.
    if (match.hasMatch())
        return u'0' + match.captured(1);
    return digits.left(10);
}

QString p4vCheckoutFormatPhone(const QString &text)
{
    return p4vFormatFrenchPhone(p4vCheckoutPhoneDigits(text));
}

bool p4vCheckoutValidPhone(const QString &text)
{
    // The count is taken after the cut to ten, so surplus digits do not fail the check but a
    // shorter number does.
    return p4vCheckoutPhoneDigits(text).size() == 10;
}

// ---- First values

namespace {

// Blank, or only zeros once blanks and dashes are gone: a placeholder, not an address.
bool isZeroPlaceholder(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s\\-]"));
    static const QRegularExpression zeros(QStringLiteral("^0+$"));
    QString bare = text;
    bare.remove(separators);
    // An empty text gives false here, as do blanks or dashes alone; "00 000" and "0-0" give true.
    return !bare.isEmpty() && zeros.match(bare).hasMatch();
}

QString postcodeIn(const QString &line)
{
    static const QRegularExpression digits(QStringLiteral("\\b\\d{4,6}[A-Z]?\\b"));
    static const QRegularExpression british(QStringLiteral("\\b[A-Z]{1,2}\\d[A-Z\\d]?\\s*\\d[A-Z]{2}\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The numeric form is tried first, so "75011 Paris" gives "75011"; the letter form, such as
    // "SW1A 1AA", is tried only when no numeric one is found.
    QRegularExpressionMatch match = digits.match(line);
    if (!match.hasMatch())
        match = british.match(line);
    return match.hasMatch() ? match.captured(0).trimmed() : QString();
}

} // namespace

P4VCheckoutCustomerDraft p4vCheckoutCustomerDraft(const Order &order, const QString &prefillPhone)
{
    P4VCheckoutCustomerDraft draft;
    const QString name = (p4vTrim(order.platformClient).isEmpty() ? order.customer : order.platformClient).trimmed();
    // The first word is the first name and the rest the last name: "Marie de la Tour" gives
    // "Marie" and "de la Tour".
    const QStringList pieces = name.isEmpty() ? QStringList() : name.split(u' ');
    draft.firstName = pieces.isEmpty() ? QString() : pieces.first();
    draft.lastName = pieces.size() >= 2 ? pieces.mid(1).join(u' ') : QString();

    const QString oneLine = order.address.trimmed();
    draft.adresse = order.adresse.trimmed().isEmpty() ? oneLine : order.adresse.trimmed();
    draft.zip = order.zip.trimmed();
    draft.city = order.city.trimmed();
    // Clearing zero placeholders has to happen before the address line is parsed: a zip of "00000"
    // then counts as missing and can be filled from that line.
    for (QString *field : {&draft.adresse, &draft.zip, &draft.city}) {
        if (isZeroPlaceholder(*field))
            field->clear();
    }

    const QString lowered = oneLine.toLower();
    // Only fields still empty are filled below, so values the order gives in its own fields are
    // kept. An address line that merely names the service is not parsed.
    if ((draft.adresse.isEmpty() || draft.zip.isEmpty() || draft.city.isEmpty()) && !oneLine.isEmpty()
        && lowered != QLatin1String("sur place") && lowered != QLatin1String("retrait comptoir")) {
        QStringList parts;
        for (const QString &part : oneLine.split(u',')) {
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
        }
        // Reached with an empty adresse only when a zero placeholder was cleared above; the same
        // test on the first part stops the placeholder from coming back.
        if (draft.adresse.isEmpty() && !parts.isEmpty() && !isZeroPlaceholder(parts.first()))
            draft.adresse = parts.first();
        // With "12 rue des Lilas, 75011, Paris" the city is "Paris". Two parts are required so
        // that a lone street is not also taken for the city.
        if (draft.city.isEmpty() && parts.size() >= 2)
            draft.city = parts.last();
        if (draft.zip.isEmpty())
            draft.zip = postcodeIn(oneLine);
    }

    draft.phone = p4vCheckoutFormatPhone(p4vTrim(prefillPhone).isEmpty() ? order.phone : prefillPhone);
    draft.complement = order.complement;
    draft.note = order.note;
    draft.pays = order.pays.isEmpty() ? QStringLiteral("France") : order.pays;
    draft.customerId = order.customerId;
    return draft;
}

boost::json::object p4vCheckoutCustomerMap(const P4VCheckoutCustomerDraft &draft)
{
    // Empty fields are written as empty strings rather than left out. The phone is formatted again
    // because the draft may hold it as typed.
    boost::json::object map;
    map["client_id"] = draft.customerId;
    map["prenom"] = draft.firstName.trimmed().toStdString();
    map["nom"] = draft.lastName.toStdString();
    map["phone"] = p4vCheckoutFormatPhone(draft.phone).toStdString();
    map["adresse"] = draft.adresse.toStdString();
    map["complement"] = draft.complement.toStdString();
    map["zip"] = draft.zip.toStdString();
    map["city"] = draft.city.toStdString();
    map["pays"] = draft.pays.toStdString();
    map["note"] = draft.note.toStdString();
    return map;
}

QString p4vMarketplaceOrderButtonText(const QString &type)
{
    // Any type other than Deliveroo, an empty one included, gets the Uber Eats text.
    if (type.trimmed().toLower() == QLatin1String("deliveroo"))
        return QString::fromUtf16(u"Commande passée via Deliveroo");
    return QString::fromUtf16(u"Commande passée via Uber Eats");
}
