/*
 * Turns the server's invoice JSON into texts, colours and lines ready to show, and keeps no state
 * between calls. A list answer is split by invoiceList into objects that InvoiceRow::fromApiJson
 * reads one at a time. The two party boxes each have a chain of sources: lines sent with the
 * invoice win, and the settings or the business object serve only when there are none. Those lines
 * may still hold blanks, so invoiceShownLines belongs at the end of the chain.
 */
#include "settings/invoice_rules.h"

#include <boost/json.hpp>

#include "core/notice.h"
#include "core/readers.h"

namespace json = boost::json;

namespace settings {

namespace {

QString text(const json::object &object, std::string_view key, const QString &fallback = {})
{
    return p4vString(p4vMember(object, key), fallback);
}

// One identity value: the environment's, else the preference's, else the fallback.
QString identitySetting(const char *variable, const char *preference, const QString &fallback = {})
{
    const QString value = p4vSetting(variable, QString::fromLatin1(preference));
    // A setting that is present but empty counts as not set and gives way to the fallback too.
    return value.isEmpty() ? fallback : value;
}

} // namespace

InvoiceRow InvoiceRow::fromApiJson(const json::object &invoice)
{
    InvoiceRow row;
    row.id = p4vInt(p4vMember(invoice, "id"));
    row.numero = text(invoice, "numero");
    row.date = text(invoice, "date_facture");
    // The amount is joined as text, with no rounding or locale format: "12.50" and "USD" give
    // "12.50 USD". An amount that reads as empty still leaves the space and the currency, " EUR".
    row.amount = text(invoice, "montant_ttc") + QLatin1Char(' ') + text(invoice, "devise", QStringLiteral("EUR"));
    row.statusLabel = text(invoice, "status_label");
    row.statusColor = invoiceToneColor(text(invoice, "status_tone"));
    return row;
}

std::vector<json::object> invoiceList(const json::object &answer)
{
    return p4vMapList(p4vMember(answer, "factures"));
}

QColor invoiceToneColor(const QString &tone)
{
    // The match is exact and case-sensitive, so "Success" or an empty tone ends at the warning
    // colour.
    if (tone == QLatin1String("success"))
        return p4vNoticeToneColor(P4VNoticeTone::success);
    if (tone == QLatin1String("danger"))
        return p4vNoticeToneColor(P4VNoticeTone::danger);
    return p4vNoticeToneColor(P4VNoticeTone::warning);
}

// Takes the same tones as invoiceToneColor but with another default: an unknown tone is success
// here and warning there, so the two cannot be swapped.
QColor invoiceMessageColor(const QString &tone)
{
    if (tone == QLatin1String("warning"))
        return p4vNoticeToneColor(P4VNoticeTone::warning);
    if (tone == QLatin1String("danger"))
        return p4vNoticeToneColor(P4VNoticeTone::danger);
    return p4vNoticeToneColor(P4VNoticeTone::success);
}

QStringList invoiceTextLines(const json::object &detail, std::string_view key)
{
    QStringList lines;
    const json::value &value = p4vMember(detail, key);
    // invoiceIssuerLines and invoiceClientLines take an empty result as the sign to use their
    // other source.
    if (!value.is_array())
        return lines;
    // Each element gives one line, blank or not, so a list holding only "" is not empty and still
    // prevents the fallback.
    for (const json::value &element : value.get_array())
        lines << p4vString(element);
    return lines;
}

QStringList invoiceProviderIdentity()
{
    QStringList lines;
    // The result has eight entries whatever is configured, because an unset value adds an empty
    // string and keeps its place.
    lines << identitySetting("P4V_INVOICE_ISSUER_NAME", "p4v_invoice_issuer_name", QStringLiteral("PLATEVORA"))
          << identitySetting("P4V_INVOICE_ISSUER_LEGAL_FORM", "p4v_invoice_issuer_legal_form")
          << identitySetting("P4V_INVOICE_ISSUER_ADDRESS", "p4v_invoice_issuer_address")
          << identitySetting("P4V_INVOICE_ISSUER_REGISTER", "p4v_invoice_issuer_register");
    const struct {
        const char *label;
        const char *variable;
        const char *preference;
    } labelled[] = {
        {"SIRET : ", "P4V_INVOICE_ISSUER_SIRET", "p4v_invoice_issuer_siret"},
        {"TVA : ", "P4V_INVOICE_ISSUER_VAT", "p4v_invoice_issuer_vat"},
        {"EMAIL : ", "P4V_INVOICE_ISSUER_EMAIL", "p4v_invoice_issuer_email"},
        {"TELEPHONE : ", "P4V_INVOICE_ISSUER_PHONE", "p4v_invoice_issuer_phone"},
    };
    for (const auto &line : labelled) {
        const QString value = identitySetting(line.variable, line.preference);
        // The label is joined only to a value that exists. A bare "SIRET : " would count as
        // non-blank in invoiceShownLines and be displayed, while an empty string is dropped there.
        lines << (value.isEmpty() ? QString() : QString::fromLatin1(line.label) + value);
    }
    return lines;
}

QStringList invoiceIssuerLines(const json::object &detail)
{
    const QStringList issuer = invoiceTextLines(detail, "issuer");
    // The sources are not merged: one line from the server replaces the whole identity from the
    // settings.
    return issuer.isEmpty() ? invoiceProviderIdentity() : issuer;
}

QStringList invoiceClientLines(const json::object &detail)
{
    const QStringList client = invoiceTextLines(detail, "client_lines");
    if (!client.isEmpty())
        return client;
    const json::object business = p4vMap(p4vMember(detail, "business"));
    return {text(business, "nom"), text(business, "adresse")};
}

QStringList invoiceShownLines(const QStringList &lines)
{
    QStringList shown;
    for (const QString &line : lines) {
        // The order is kept and blank lines go: "  Paris ", " " and "Lyon" become "Paris" and
        // "Lyon".
        if (!line.trimmed().isEmpty())
            shown << line.trimmed();
    }
    return shown;
}

InvoiceSavings InvoiceSavings::fromApiJson(const json::object &economies)
{
    InvoiceSavings savings;
    savings.periodLabel = text(economies, "period_label");
    savings.message = text(economies, "message");
    savings.messageColor = invoiceMessageColor(text(economies, "message_tone", QStringLiteral("success")));
    // The total and the count are shown as the server sent them; nothing is added up from the rows
    // below.
    savings.recoveredTotal = text(economies, "recovered_total", QStringLiteral("0.00"));
    savings.dossiersCount = text(economies, "dossiers_count", QStringLiteral("0"));
    savings.tableAvailable = p4vBool(p4vMember(economies, "table_available"), true);
    for (const json::object &row : p4vMapList(p4vMember(economies, "rows"))) {
        InvoiceSavingsRow shown;
        shown.date = text(row, "date_label");
        shown.platform = text(row, "plateforme_label");
        shown.type = text(row, "type_label");
        shown.reference = text(row, "reference", QStringLiteral("-"));
        shown.statusLabel = text(row, "status_label", QStringLiteral("-"));
        shown.statusColor = invoiceToneColor(text(row, "status_tone", QStringLiteral("warning")));
        shown.amount = text(row, "montant") + QLatin1Char(' ') + text(row, "devise", QStringLiteral("EUR"));
        savings.rows.push_back(shown);
    }
    return savings;
}

} // namespace settings
