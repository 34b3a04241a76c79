/*
 * Turns dates, server rows, print plans and links into display text, column widths and decisions,
 * keeping no state between calls. Text helpers put a dash where a value is blank, and the detail
 * views are built from them. A print is decided in steps: the link and its mode say whether the
 * server's dispatch is asked, the returned plan is then read into lower-case words, and those
 * words select the action. Link checks compare parsed addresses rather than raw strings, so a port
 * or an escape written differently does not matter.
 */
#include "dashboard/compta_rules.h"

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QUrlQuery>

#include "api/compta_records.h"
#include "core/readers.h"
#include "dashboard/card_kit_rules.h"
#include "shell/frame_rules.h"

namespace {

// Blankness is tested on a trimmed copy, but the text itself is returned as it came: "  " gives
// "-", while " A " keeps its spaces.
QString orDash(const QString &text)
{
    return text.trimmed().isEmpty() ? QStringLiteral("-") : text;
}

// Order ids count from 1 here; zero and negative values mean that there is no order to show.
QString orderText(std::int64_t orderId)
{
    return orderId < 1 ? QStringLiteral("-") : QString::number(orderId);
}

// A YYYY-MM-DD day written DD/MM/YYYY; empty when it is not such a day.
QString displayDay(const QString &ymd)
{
    // The calendar is checked as well as the form: "2024-02-30" gives an invalid date and so an
    // empty string, which the range label takes as a sign to show the raw text.
    const QDate day = QDate::fromString(ymd.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Every scheme other than https gets 80. For a scheme that is neither, both sides of a comparison
// get the same number, so the result still depends on the ports written.
int defaultPort(const QString &scheme)
{
    return scheme == QLatin1String("https") ? 443 : 80;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && a.host().toLower() == b.host().toLower()
        && a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

} // namespace

// ---- Range -------------------------------------------------------------------------------------

QString comptaRangeKey(const QString &start, const QString &end, const QString &serviceTime)
{
    // Empty parts keep their place, so three blank inputs give "|||1" and a missing start cannot
    // be mistaken for a missing end.
    return QStringList{start.trimmed(), end.trimmed(), serviceTime.trimmed(), QStringLiteral("1")}.join(QLatin1Char('|'));
}

std::pair<QString, QString> comptaSelectedRangeYmd(const QString &start, const QString &end)
{
    return p4vRangeYmd(start, end);
}

QString comptaDisplayRangeLabel(const QString &periodLabel, const QString &resultStart, const QString &resultEnd)
{
    const QString label = periodLabel.trimmed();
    if (!label.isEmpty()) {
        // The today preset is the one label reworded; others, presets included, are returned
        // trimmed.
        if (label == p4vPresetPeriodLabel(QStringLiteral("today")))
            return QStringLiteral("Aujourd'hui");
        return label;
    }
    const QString start = displayDay(resultStart);
    const QString end = displayDay(resultEnd);
    // The raw bounds are tested, not the converted ones: an empty conversion can also mean a day
    // in another form, which must still be shown. One blank bound is enough to give up the "du …
    // au …" form.
    if (resultStart.trimmed().isEmpty() || resultEnd.trimmed().isEmpty())
        return QStringLiteral("Période courante");
    // A day the server wrote in another form is shown as it came.
    return QStringLiteral("du ") + (start.isEmpty() ? resultStart.trimmed() : start) + QStringLiteral(" au ")
        + (end.isEmpty() ? resultEnd.trimmed() : end);
}

// ---- Tables ------------------------------------------------------------------------------------

ComptaTableWidths scaledTableWidths(const QList<double> &baseWidths, bool phone, double availableWidth,
                                    double trailingMinimumWidth)
{
    ComptaTableWidths result;
    const qsizetype n = baseWidths.size();
    double total = 0;
    for (double width : baseWidths)
        total += width;
    // An infinite or NaN width counts as 0, and the floor below then decides the width.
    const double available = std::isfinite(availableWidth) ? availableWidth : 0;
    // The floor keeps one unit for each column before the last, plus the trailing minimum: three
    // columns with a minimum of 80 need at least 82. The inner 1.0 covers an empty list, for which
    // n - 1 is -1.
    double width = std::max(available, std::max(1.0, double(n - 1) + trailingMinimumWidth));
    if (phone)
        width = std::max(width, total);
    // When the base widths add up to 0 there is nothing to share out; a scale of 1 avoids the
    // division and leaves the columns at 0.
    const double scale = total > 0 ? width / total : 1.0;
    result.width = width;
    result.columns.reserve(n);
    // When plain scaling would make the last column too narrow, it gets its minimum and the others
    // share what is left. Bases 100, 100, 50 in a width of 200 with a minimum of 60: the scale 0.8
    // would give 40, so the factor becomes (200 - 60) / 200 = 0.7 and the result is 70, 70, 60.
    if (n > 0 && trailingMinimumWidth > 0 && baseWidths.last() * scale < trailingMinimumWidth) {
        const double rest = total - baseWidths.last();
        // The floor on the width keeps this numerator from going negative. With a single column
        // there is no rest to divide by, and the loop below adds nothing.
        const double factor = rest > 0 ? (width - trailingMinimumWidth) / rest : 0;
        for (qsizetype i = 0; i + 1 < n; ++i)
            result.columns.append(baseWidths[i] * factor);
        result.columns.append(trailingMinimumWidth);
        return result;
    }
    for (double base : baseWidths)
        result.columns.append(base * scale);
    return result;
}

ComptaBlockLayout comptaBlockLayout(double blockWidth)
{
    // Exactly 768 still stacks and gets the full width; 788 gives two slots of 389.
    if (blockWidth > 768)
        return {true, std::max(0.0, (blockWidth - 10) / 2)};
    return {false, std::max(0.0, blockWidth)};
}

QString comptaReferenceText(const QString &reference)
{
    return reference.trimmed().isEmpty() ? QStringLiteral("-") : QStringLiteral("#") + reference;
}

// ---- Detail views -----------------------------------------------------------------------------

ComptaDetailEntries comptaEventDetailEntries(const P4VComptaEventRow &row)
{
    // The amount is shown as the row holds it, without a dash for a blank one; the two totals are
    // the only money formatted here.
    return {
        {QStringLiteral("Date"), orDash(row.eventTime)},
        {QStringLiteral("Événement"), orDash(row.eventType)},
        {QStringLiteral("Référence"), comptaReferenceText(row.reference)},
        {QStringLiteral("Order"), orderText(row.orderId)},
        {QStringLiteral("Paiement"), orDash(row.paymentMethod)},
        {QStringLiteral("Montant"), row.amountDisplay},
        {QStringLiteral("Avant"), dashboardMoney(row.totalBefore)},
        {QStringLiteral("Après"), dashboardMoney(row.totalAfter)},
        {QStringLiteral("Previous hash"), orDash(row.hashPrevious)},
        {QStringLiteral("Hash"), orDash(row.hash)},
    };
}

ComptaDetailEntries comptaTicketDetailEntries(const P4VComptaTicketCaisseRow &row)
{
    // The code is matched trimmed, so " 1 " reads as paid. A code without wording here, such as
    // "3", is shown as it came.
    const QString status = row.status.trimmed();
    QString statusText = row.status;
    if (status == QLatin1String("1"))
        statusText = QStringLiteral("payé");
    else if (status == QLatin1String("2"))
        statusText = QStringLiteral("partiellement payé");
    else if (status.isEmpty())
        statusText = QStringLiteral("-");
    return {
        {QStringLiteral("Ticket"), QStringLiteral("#") + QString::number(row.ticketNo)},
        {QStringLiteral("Date"), orDash(row.dateTicket)},
        {QStringLiteral("Référence"), comptaReferenceText(row.reference)},
        {QStringLiteral("Order"), orderText(row.orderId)},
        {QStringLiteral("Statut"), statusText},
        {QStringLiteral("Z ID"), orDash(row.zId)},
        {QStringLiteral("HT"), row.totalHtDisplay},
        {QStringLiteral("TVA"), row.totalTvaDisplay},
        {QStringLiteral("TTC"), row.totalTtcDisplay},
        {QStringLiteral("Previous hash"), orDash(row.hashPrevious)},
        {QStringLiteral("Hash"), orDash(row.hash)},
    };
}

// ---- Printing ----------------------------------------------------------------------------------

bool comptaIsPrintViewLink(const QString &link)
{
    // Parsing first leaves the query and the fragment out of the match, so
    // "/x/ticket_x_print_view.php?id=5" is recognised. A blank link is an invalid QUrl and gives
    // false.
    const QUrl url(link.trimmed());
    if (!url.isValid())
        return false;
    const QString path = url.path().toLower();
    static const char *const pages[] = {"ticket_caisse_print_view.php", "ticket_x_print_view.php",
                                        "ticket_z_print_view.php", "ticket_z_periodique_print_view.php"};
    return std::any_of(std::begin(pages), std::end(pages),
                       [&path](const char *page) { return path.endsWith(QLatin1String(page)); });
}

bool comptaPrintGoesThroughDispatch(const QString &link, const QString &mode)
{
    const QString key = mode.trimmed().toLower();
    return comptaIsPrintViewLink(link) || key == QLatin1String("agent") || key == QLatin1String("expedy");
}

ComptaPrintPlan comptaReadPrintPlan(const boost::json::object &plan, const QString &linkMode)
{
    ComptaPrintPlan read;
    // The plan's own mode wins over the link's. Both are lower-cased because comptaPlanAction
    // compares with lower-case words.
    read.mode = p4vString(p4vMember(plan, "mode")).toLower();
    if (read.mode.isEmpty())
        read.mode = linkMode.trimmed().toLower();
    read.printUrl = p4vString(p4vMember(plan, "print_url")).trimmed();
    read.message = p4vString(p4vMember(plan, "message"));
    return read;
}

ComptaPlanAction comptaPlanAction(const QString &planMode)
{
    // The comparison is case-sensitive and expects a mode already read by comptaReadPrintPlan. An
    // unknown or empty mode falls through to serverPrints.
    if (planMode == QLatin1String("ip") || planMode == QLatin1String("directory"))
        return ComptaPlanAction::devicePrint;
    if (planMode == QLatin1String("default") || planMode == QLatin1String("escpos"))
        return ComptaPlanAction::browser;
    return ComptaPlanAction::serverPrints;
}

bool comptaIsWebLink(const QUrl &url)
{
    // A relative link has an empty scheme and is refused, as are schemes such as mailto or file.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool comptaIsExportLink(const QUrl &url)
{
    // The file name excludes the query, so export parameters do not matter. Unlike the print-view
    // names, it must match in case.
    return url.isValid() && url.fileName() == QLatin1String("comptabilite_export.php");
}

bool comptaIsPeriodicTicketPreview(const QUrl &link, const QUrl &apiBase)
{
    // User information is refused on its own because sameOrigin does not compare it.
    if (!comptaIsWebLink(link) || !comptaIsWebLink(apiBase) || !link.userInfo().isEmpty() || !sameOrigin(link, apiBase))
        return false;
    QString basePath = apiBase.path();
    // Base paths "/api" and "/api/" must both lead to "/api/ticket_z_periodique_print_view.php",
    // and "/" must become empty so that the slash is not doubled.
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    if (link.path() != basePath + QStringLiteral("/ticket_z_periodique_print_view.php"))
        return false;
    // Every "preview" of the query says "1", and there is one.
    const QStringList previews = QUrlQuery(link).allQueryItemValues(QStringLiteral("preview"), QUrl::FullyDecoded);
    // all_of is true for an empty list, so a link without "preview" has to be ruled out first.
    // "preview=1&preview=0" fails on its second value.
    return !previews.isEmpty()
        && std::all_of(previews.begin(), previews.end(), [](const QString &value) { return value == QLatin1String("1"); });
}

bool comptaSameAddress(const QUrl &a, const QUrl &b)
{
    // hasQuery tells "/p?" from "/p", whose item lists are both empty. Paths and items are
    // compared decoded, so "%62" equals "b"; a fragment plays no part.
    return a.isValid() && b.isValid() && sameOrigin(a, b) && a.userInfo() == b.userInfo()
        && a.path(QUrl::FullyDecoded) == b.path(QUrl::FullyDecoded) && a.hasQuery() == b.hasQuery()
        && QUrlQuery(a).queryItems(QUrl::FullyDecoded) == QUrlQuery(b).queryItems(QUrl::FullyDecoded);
}
