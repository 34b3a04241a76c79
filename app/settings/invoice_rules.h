#pragma once
// What the invoices page reads of the server's answers, without widgets: the rows of the list,
// the parties of an invoice, the savings card with its defaults, the badge and message colours,
// and the provider's own identity lines (settings).

#include <cstdint>
#include <vector>

#include <boost/json/object.hpp>
#include <QColor>
#include <QString>
#include <QStringList>

namespace settings {

// One row of the list.
struct InvoiceRow {
    std::int64_t id = 0; // 0 or less: the row opens nothing
    QString numero;
    QString date;
    QString amount; // montant_ttc, a space and the currency ("EUR" by default)
    QString statusLabel;
    QColor statusColor;

    static InvoiceRow fromApiJson(const boost::json::object &invoice);
};
std::vector<boost::json::object> invoiceList(const boost::json::object &answer);

// A status tone: "success" green, "danger" red, anything else orange.
QColor invoiceToneColor(const QString &tone);
// A savings message tone: "warning" orange, "danger" red, anything else green.
QColor invoiceMessageColor(const QString &tone);

// The texts of a list under key (blanks as ""), empty when the value is no list.
QStringList invoiceTextLines(const boost::json::object &detail, std::string_view key);
// The provider's identity, from the settings: name, legal form and capital, address, trade
// register, then "SIRET : ", "TVA : ", "EMAIL : " and "TELEPHONE : " lines (a labelled line
// without a value is left out).
QStringList invoiceProviderIdentity();
// The lines of the "Bénéficiaire" box: the answer's issuer, else the provider's identity.
QStringList invoiceIssuerLines(const boost::json::object &detail);
// The lines of the "Client" box: client_lines, else the establishment's nom and adresse.
QStringList invoiceClientLines(const boost::json::object &detail);
// The lines a party box shows: the non-blank ones, trimmed.
QStringList invoiceShownLines(const QStringList &lines);

struct InvoiceSavingsRow {
    QString date, platform, type, reference, statusLabel, amount;
    QColor statusColor;
};
struct InvoiceSavings {
    QString periodLabel;
    QString message;
    QColor messageColor;
    QString recoveredTotal;
    QString dossiersCount;
    bool tableAvailable = true;
    std::vector<InvoiceSavingsRow> rows;

    static InvoiceSavings fromApiJson(const boost::json::object &economies);
};

} // namespace settings
