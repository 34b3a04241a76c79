// Accounting routes of the mobile API: the records of a period (the payments, the cash-register
// receipts and the fiscal journal with their chained digests, the X and Z register tickets), the
// print dispatch of their print-view pages, and those pages themselves. The periodic Z ticket's
// preview is the page the program shows in its web view.
#include <algorithm>
#include <map>

#include <QCryptographicHash>
#include <QUrlQuery>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// These names tie the parts together: the links handed out end in them, documentOf chooses the
// document by them, and the routes are registered under them, except for the X ticket's.
const QString kCaissePage = QStringLiteral("ticket_caisse_print_view.php");
const QString kXPage = QStringLiteral("ticket_x_print_view.php");
const QString kZPage = QStringLiteral("ticket_z_print_view.php");
const QString kPeriodicPage = QStringLiteral("ticket_z_periodique_print_view.php");
const QString kExportPage = QStringLiteral("comptabilite_export.php");

// Two decimals and the sign without a space: 12.5 gives "12.50€". The digests are taken over this
// text too, so another format would change every hash.
QString money(double amount)
{
    return QString::number(roundMoney(amount), 'f', 2) + QStringLiteral("€");
}

// The form in which days travel in links; documentOf reads them back with the same format.
QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString frenchMoment(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// SHA-256, in hexadecimal, of the previous digest and the fields joined by "|". The first entry
// has no previous digest, so its text starts with the bar: "|1|A12|12.50€" for receipt 1 of order
// A12. Changing one entry therefore changes the digests of all that follow.
QString digest(const QString &previous, const QStringList &fields)
{
    const QByteArray bytes = (previous + QLatin1Char('|') + fields.join(QLatin1Char('|'))).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The key of a payment method, as the payments table shows it.
QString methodKey(const QString &label)
{
    // Case and outer spaces don't count: " Carte Bancaire " gives "cb".
    const QString key = label.trimmed().toLower();
    if (key == QLatin1String("carte bancaire"))
        return QStringLiteral("cb");
    if (key == QLatin1String("espèces") || key == QLatin1String("especes"))
        return QStringLiteral("especes");
    if (key == QLatin1String("uber eats"))
        return QStringLiteral("uber");
    if (key == QLatin1String("paiement en ligne"))
        return QStringLiteral("web");
    // A method without a short key of its own keeps its label in lower case.
    return key;
}

// The sign of the amount is what later tells a refund from a payment, in the journal's type as in
// the status label.
struct Payment {
    QDateTime at;
    QString label;
    double amount = 0; // refunds negative
};

// A view of one order. It points at the restaurant's order without owning it, so the books must
// not outlive the orders they were built from.
struct Receipt {
    const StoredOrder *order = nullptr;
    int number = 0;
    QDate day; // business day
    double ttc = 0;
    double tva = 0;
    QList<Payment> payments;
    QString hash;
    QString hashPrevious;
};

// One event of the journal. "before" and "after" are the running total of the sales around it;
// they differ on a sale and are equal on a payment or refund, which leave that total alone.
struct JournalLine {
    QDate day;
    QDateTime at;
    QString type;
    QString reference;
    int orderId = 0;
    QString method;
    double amount = 0;
    double before = 0;
    double after = 0;
    QString hash;
    QString hashPrevious;
};

// The establishment's books since the fixtures: every paid or partly paid order that was not
// cancelled is a receipt, numbered in the order of the sales, and the journal records each sale
// and each payment with the running total of the sales. Each entry carries the digest of the one
// before it.
struct Books {
    std::vector<Receipt> receipts;
    std::vector<JournalLine> journal;
    // Sorted by day, which gives the numbers their order and lets the newest day be read from the
    // back.
    std::map<QDate, int> zNumbers; // closed business days, numbered from 1
};

// Works everything out again from the orders on each call and stores nothing. Numbers, running
// totals and digests are thus positions in the present list: when an older order becomes paid or
// is cancelled, those of the later entries shift.
Books booksOf(SandboxServer &server, const Establishment &est)
{
    QList<const StoredOrder *> orders = server.restaurant().ordersOf(est.id);
    // The id settles equal creation times. Without it std::sort could order such sales either way,
    // and their numbers and digests with them.
    std::sort(orders.begin(), orders.end(), [](const StoredOrder *a, const StoredOrder *b) {
        return a->createdAt != b->createdAt ? a->createdAt < b->createdAt : a->id < b->id;
    });
    Books books;
    QString lastReceiptHash;
    QString lastJournalHash;
    double running = 0;
    // A business day is named by the date on which its window begins, which need not be the
    // calendar date of the moment itself.
    const QDate today = businessDay(server.now(), est.serviceTime).first.date();
    for (const StoredOrder *order : orders) {
        // An order without a payment status reads as 0 and is left out, like any status other than
        // 1 and 2.
        const int paymentStatus = int(intOf(member(order->json, "payment_status")).value_or(0));
        if ((paymentStatus != 1 && paymentStatus != 2) || isCancelledStatus(statusOf(*order)))
            continue;
        Receipt receipt;
        receipt.order = order;
        // Counted from the receipts kept so far, so skipped orders leave no gap: if the second of
        // three orders is cancelled, the others are 1 and 2.
        receipt.number = int(books.receipts.size()) + 1;
        receipt.day = businessDay(order->createdAt, est.serviceTime).first.date();
        receipt.ttc = amountOf(*order);
        receipt.tva = doubleOf(member(order->json, "vat_total")).value_or(0.0);
        for (const json::value &line : arrayOf(member(order->json, "payment_lines"))) {
            // The order's lines hold the amount and a refund flag apart; the flag becomes the sign
            // here. Each payment takes the order's creation time as its own.
            const double amount = doubleOf(member(line, "amount")).value_or(0.0);
            const bool refund = boolOf(member(line, "is_refund")).value_or(false);
            receipt.payments.append({order->createdAt, textOf(member(line, "label")), refund ? -amount : amount});
        }
        const QString reference = textOf(member(order->json, "reference"));
        receipt.hashPrevious = lastReceiptHash;
        receipt.hash = digest(lastReceiptHash, {QString::number(receipt.number), reference, money(receipt.ttc)});
        lastReceiptHash = receipt.hash;
        // A past day is closed; today is closed as well once the register is. emplace keeps one
        // entry per day however many receipts it has, and the 0 holds the place until the days are
        // numbered below.
        if (receipt.day < today || !est.cashRegisterOpen)
            books.zNumbers.emplace(receipt.day, 0);

        // Appends one journal entry and moves on the running total and the last digest, both
        // shared by all the orders of the loop. The calls must therefore come in the order in
        // which the journal is to be read.
        auto record = [&](const QString &type, const QString &method, double amount, bool sale) {
            JournalLine line;
            line.day = receipt.day;
            line.at = order->createdAt;
            line.type = type;
            line.reference = reference;
            line.orderId = order->id;
            line.method = method;
            line.amount = amount;
            // With 100.00 sold so far, a sale of 20.00 is recorded as 100.00 before and 120.00
            // after; its payment of 20.00 then has 120.00 on both sides. Rounding at each sale
            // keeps fractions of a cent from piling up.
            line.before = running;
            if (sale)
                running = roundMoney(running + amount);
            line.after = running;
            line.hashPrevious = lastJournalHash;
            line.hash = digest(lastJournalHash, {type, reference, money(amount), money(line.after)});
            lastJournalHash = line.hash;
            books.journal.push_back(std::move(line));
        };
        // The sale goes first, so that its payments show a total which already includes it.
        record(QStringLiteral("VENTE"), QString(), receipt.ttc, true);
        for (const Payment &payment : receipt.payments)
            record(payment.amount < 0 ? QStringLiteral("REMBOURSEMENT") : QStringLiteral("PAIEMENT"), payment.label,
                   payment.amount, false);
        books.receipts.push_back(std::move(receipt));
    }
    // Numbered once all the days are known, in date order. A day without receipts has no entry and
    // uses no number: sales on the 3rd, 5th and 6th give 1, 2 and 3.
    int z = 0;
    for (auto &[day, number] : books.zNumbers)
        number = ++z;
    return books;
}

// The business days asked ("start" and "end"), else today's.
std::pair<QDate, QDate> askedDays(SandboxServer &server, const Establishment &est, const HttpRequest &request)
{
    const QDate today = businessDay(server.now(), est.serviceTime).first.date();
    const std::optional<QDate> start = queryDay(request, "start");
    const std::optional<QDate> end = queryDay(request, "end");
    // Both days are needed, in order; the same day twice asks for that one day. A missing,
    // malformed or reversed pair falls back to today as a whole, so a lone "start" is ignored.
    if (start && end && *start <= *end)
        return {*start, *end};
    return {today, today};
}

// Places the page right under the API's base path, the shape that printDispatch later demands of a
// link. The items are percent-encoded in the result.
QString pageLink(SandboxServer &server, const QString &page, const QList<QPair<QString, QString>> &items)
{
    QUrl url = server.apiBaseUrl();
    url.setPath(url.path() + QLatin1Char('/') + page);
    QUrlQuery query;
    query.setQueryItems(items);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// When it gives null the request has already been answered with 404, so the caller just returns
// without sending anything.
Establishment *callerEstablishment(SandboxServer &server, const Session &session, const Reply &reply)
{
    Establishment *est = server.restaurant().establishment(session.entreprise);
    if (!est)
        reply->send(notFound(QStringLiteral("Établissement introuvable.")));
    return est;
}

// ---- The records of a period ------------------------------------------------------------------

void accounting(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const auto [first, last] = askedDays(server, *est, request);
    // The books are built from the first sale even for a single day, because numbers, running
    // totals and digests depend on all that came before. The period is applied afterwards, entry
    // by entry, with both end days included.
    const Books books = booksOf(server, *est);
    const auto inside = [&first, &last](const QDate &day) { return day >= first && day <= last; };

    json::array tickets;
    json::array payments;
    // The map sorts by label; this list keeps the order in which the methods first appear, which
    // is the order of the answer.
    std::vector<QString> methodOrder;
    std::map<QString, double> methodTotals;
    double paid = 0;
    double vat = 0;
    int paymentCount = 0;
    int receiptCount = 0;
    for (const Receipt &receipt : books.receipts) {
        if (!inside(receipt.day))
            continue;
        const StoredOrder &order = *receipt.order;
        const QString reference = textOf(member(order.json, "reference"));
        // Without a number the day is still open, and the ticket's z_id is sent empty.
        const auto z = books.zNumbers.find(receipt.day);
        json::object ticket;
        ticket["ticket_no"] = receipt.number;
        ticket["date_ticket"] = jsonString(frenchMoment(order.createdAt));
        ticket["reference"] = jsonString(reference);
        ticket["order_id"] = order.id;
        ticket["status"] = jsonString(QString::number(intOf(member(order.json, "payment_status")).value_or(0)));
        ticket["z_id"] = jsonString(z == books.zNumbers.end() ? QString() : QString::number(z->second));
        // The amount before tax is not read from the order but derived: 12.00 with 2.00 of VAT
        // gives 10.00€.
        ticket["total_ht_display"] = jsonString(money(receipt.ttc - receipt.tva));
        ticket["total_tva_display"] = jsonString(money(receipt.tva));
        ticket["total_ttc_display"] = jsonString(money(receipt.ttc));
        ticket["hash"] = jsonString(receipt.hash);
        ticket["hash_previous"] = jsonString(receipt.hashPrevious);
        // This link carries no token. printDispatch adds one when the page is to be opened in the
        // browser.
        ticket["print_url"] = jsonString(pageLink(server, kCaissePage, {{QStringLiteral("id"), QString::number(order.id)}}));
        ticket["print_mode"] = "default";
        tickets.push_back(std::move(ticket));
        ++receiptCount;
        vat += receipt.tva;
        for (const Payment &payment : receipt.payments) {
            json::object line;
            line["date"] = jsonString(frenchMoment(payment.at));
            line["reference"] = jsonString(reference);
            // The short key goes here, while the totals per method below are kept under the full
            // label.
            line["mode"] = jsonString(methodKey(payment.label));
            line["amount_display"] = jsonString(money(payment.amount));
            line["change_due_display"] = jsonString(money(0));
            line["status_label"] = jsonString(payment.amount < 0 ? QStringLiteral("Remboursé") : QStringLiteral("Payé"));
            payments.push_back(std::move(line));
            ++paymentCount;
            // Refunds are negative and lower the sum: 20.00 paid and 5.00 given back count as
            // 15.00, yet as two payments.
            paid += payment.amount;
            // Must be tested before the addition below, which creates the map's entry.
            if (!methodTotals.count(payment.label))
                methodOrder.push_back(payment.label);
            methodTotals[payment.label] += payment.amount;
        }
    }
    // Newest first, as the back office lists them.
    std::reverse(tickets.begin(), tickets.end());
    std::reverse(payments.begin(), payments.end());

    json::array events;
    // Read from the back for the newest first, so the payments of a sale stand above the sale
    // itself.
    for (auto line = books.journal.rbegin(); line != books.journal.rend(); ++line) {
        if (!inside(line->day))
            continue;
        json::object event;
        event["event_time"] = jsonString(frenchMoment(line->at));
        event["event_type"] = jsonString(line->type);
        event["reference"] = jsonString(line->reference);
        event["order_id"] = line->orderId;
        event["payment_method"] = jsonString(line->method);
        event["amount_display"] = jsonString(money(line->amount));
        // The totals go out twice: as plain numbers here, and as one formatted text in
        // before_after_display.
        event["total_before"] = line->before;
        event["total_after"] = line->after;
        event["before_after_display"] = jsonString(money(line->before) + QStringLiteral(" / ") + money(line->after));
        event["hash"] = jsonString(line->hash);
        event["hash_previous"] = jsonString(line->hashPrevious);
        events.push_back(std::move(event));
    }

    json::array methods;
    for (const QString &label : methodOrder) {
        json::object method;
        method["label"] = jsonString(label);
        method["total_display"] = jsonString(money(methodTotals[label]));
        methods.push_back(std::move(method));
    }

    // The register tickets of the period: today's X while the register is open, else each
    // closed day's Z.
    const QDate today = businessDay(server.now(), est->serviceTime).first.date();
    json::array zRows;
    int open = 0;
    // The open day has no Z number in the books, so it cannot show up a second time among the
    // closed days below. With the register closed this row is left out and today, if it has sales,
    // is listed as a Z.
    if (est->cashRegisterOpen && inside(today)) {
        double total = 0;
        // Adds up the sales, not the payments: a partly paid order counts in full.
        for (const Receipt &receipt : books.receipts)
            if (receipt.day == today)
                total += receipt.ttc;
        json::object row;
        row["is_open"] = true;
        row["z_number"] = 0;
        row["date_business"] = jsonString(today.toString(QStringLiteral("dd/MM/yyyy")));
        row["total_ttc_display"] = jsonString(money(total));
        row["print_url"] = jsonString(pageLink(server, kXPage, {{QStringLiteral("day"), dayText(today)}}));
        row["print_mode"] = "default";
        zRows.push_back(std::move(row));
        ++open;
    }
    int finalized = 0;
    // Closed days from the newest to the oldest, after the X row if there is one. Each has at
    // least one receipt, as the books take their days from the receipts.
    for (auto z = books.zNumbers.rbegin(); z != books.zNumbers.rend(); ++z) {
        if (!inside(z->first))
            continue;
        double total = 0;
        for (const Receipt &receipt : books.receipts)
            if (receipt.day == z->first)
                total += receipt.ttc;
        json::object row;
        row["is_open"] = false;
        row["z_number"] = z->second;
        row["date_business"] = jsonString(z->first.toString(QStringLiteral("dd/MM/yyyy")));
        row["total_ttc_display"] = jsonString(money(total));
        row["print_url"] = jsonString(pageLink(server, kZPage, {{QStringLiteral("day"), dayText(z->first)}}));
        row["print_mode"] = "default";
        zRows.push_back(std::move(row));
        ++finalized;
    }
    json::object ticketZ;
    ticketZ["open_count_display"] = jsonString(QString::number(open));
    ticketZ["finalized_count_display"] = jsonString(QString::number(finalized));
    ticketZ["rows"] = std::move(zRows);

    // The periodic Z ticket: its preview (shown in the program, the token in the address as the
    // view carries no header) and its print.
    const QList<QPair<QString, QString>> range{{QStringLiteral("start"), dayText(first)}, {QStringLiteral("end"), dayText(last)}};
    // Works on a copy, so that the token and the preview flag stay out of "range", which also
    // serves the print link and the export.
    QList<QPair<QString, QString>> preview = range;
    preview.append({QStringLiteral("preview"), QStringLiteral("1")});
    preview.append({QStringLiteral("token"), QString::fromLatin1(session.token)});
    json::object periodic;
    periodic["label"] = "Ticket Z périodique";
    periodic["preview_url"] = jsonString(pageLink(server, kPeriodicPage, preview));
    // An empty address stands for something the action does not offer: no download here, no
    // preview or print for the export below.
    periodic["download_url"] = "";
    periodic["print_url"] = jsonString(pageLink(server, kPeriodicPage, range));
    periodic["print_mode"] = "default";
    // The CSV export of the period: the token rides in the address, as the back office writes it.
    QList<QPair<QString, QString>> exportItems = range;
    exportItems.append({QStringLiteral("token"), QString::fromLatin1(session.token)});
    json::object csv;
    csv["label"] = "Export comptable (CSV)";
    csv["preview_url"] = "";
    csv["download_url"] = jsonString(pageLink(server, kExportPage, exportItems));
    csv["print_url"] = "";
    csv["print_mode"] = "default";
    json::array actions{std::move(periodic), std::move(csv)};

    json::object summary;
    // What was received, net of refunds. It differs from the sum of the tickets when orders are
    // partly paid, whereas the VAT total comes from the tickets themselves.
    summary["sum_paid_display"] = jsonString(money(paid));
    summary["payments_count_display"] = jsonString(QString::number(paymentCount));
    summary["sum_tva_display"] = jsonString(money(vat));
    summary["tickets_caisse_count_display"] = jsonString(QString::number(receiptCount));

    json::object out;
    out["start"] = jsonString(dayText(first));
    out["end"] = jsonString(dayText(last));
    out["error"] = "";
    out["summary"] = std::move(summary);
    out["actions"] = std::move(actions);
    out["method_totals"] = std::move(methods);
    out["ticket_z"] = std::move(ticketZ);
    out["payments"] = std::move(payments);
    out["tickets_caisse"] = std::move(tickets);
    out["events"] = std::move(events);
    reply->send(ok(std::move(out)));
}

// ---- Print-view pages --------------------------------------------------------------------------

// What a print-view link names, once checked against the establishment's books.
struct PrintedDocument {
    // The page's file name, kept so that a link to the document can be built again.
    QString page;
    QString title;
    // An empty string is a separator: the HTML page draws it as a rule.
    QStringList lines; // the ticket's text
    // The items that name the document, written anew from the values that were read. Whatever else
    // the link carried, such as a token or the preview flag, is left behind.
    QList<QPair<QString, QString>> query;
};

// The sums of the receipts of some business days.
QStringList periodLines(const Books &books, const QDate &first, const QDate &last)
{
    double ttc = 0;
    double tva = 0;
    int count = 0;
    // As in the accounting answer, keeps the methods in order of first appearance, which the
    // sorted map would lose.
    std::vector<QString> order;
    std::map<QString, double> methods;
    for (const Receipt &receipt : books.receipts) {
        if (receipt.day < first || receipt.day > last)
            continue;
        ++count;
        ttc += receipt.ttc;
        tva += receipt.tva;
        for (const Payment &payment : receipt.payments) {
            if (!methods.count(payment.label))
                order.push_back(payment.label);
            methods[payment.label] += payment.amount;
        }
    }
    // Four lines are given even when no receipt falls in the period, with a count of 0 and sums of
    // 0.00€; the lines per payment method follow.
    QStringList lines{QStringLiteral("Tickets : %1").arg(count), QStringLiteral("Total TTC : %1").arg(money(ttc)),
                      QStringLiteral("dont TVA : %1").arg(money(tva)), QStringLiteral("Total HT : %1").arg(money(ttc - tva))};
    for (const QString &label : order)
        lines << QStringLiteral("%1 : %2").arg(label, money(methods[label]));
    return lines;
}

// The document of a link of this server's print-view pages, none when it names nothing here.
std::optional<PrintedDocument> documentOf(SandboxServer &server, const Establishment &est, const QString &page,
                                          const QUrlQuery &query)
{
    const Books books = booksOf(server, est);
    PrintedDocument document;
    document.page = page;
    // An absent or malformed day comes back as an invalid QDate, which the callers below turn into
    // "no document".
    const auto day = [&query](const QString &key) {
        return QDate::fromString(query.queryItemValue(key).trimmed(), QStringLiteral("yyyy-MM-dd"));
    };
    if (page == kCaissePage) {
        // Text that is no number reads as 0 and is then looked up like any other id.
        const int id = query.queryItemValue(QStringLiteral("id")).toInt();
        // Searches the receipts rather than the orders: an unpaid or cancelled order has no
        // ticket, nor has an order of another establishment.
        const auto found = std::find_if(books.receipts.begin(), books.receipts.end(),
                                        [id](const Receipt &receipt) { return receipt.order->id == id; });
        if (found == books.receipts.end())
            return std::nullopt;
        const json::object &order = found->order->json;
        document.title = QStringLiteral("Ticket de caisse n°%1").arg(found->number);
        document.lines << QStringLiteral("Commande %1").arg(textOf(member(order, "reference")))
                       << frenchMoment(found->order->createdAt) << QString();
        // A missing quantity counts as 1 and a missing price as 0. Two at 4.50 give a line such as
        // "2 x Café  9.00€", the price being that of the whole line.
        for (const json::value &item : arrayOf(member(order, "items")))
            document.lines << QStringLiteral("%1 x %2  %3")
                                  .arg(intOf(member(item, "quantity")).value_or(1))
                                  .arg(textOf(member(item, "name")))
                                  .arg(money(doubleOf(member(item, "unit_price")).value_or(0.0)
                                             * double(intOf(member(item, "quantity")).value_or(1))));
        document.lines << QString() << QStringLiteral("Total TTC : %1").arg(money(found->ttc))
                       << QStringLiteral("dont TVA : %1").arg(money(found->tva));
        document.query = {{QStringLiteral("id"), QString::number(id)}};
        return document;
    }
    if (page == kXPage || page == kZPage) {
        const QDate asked = day(QStringLiteral("day"));
        if (!asked.isValid())
            return std::nullopt;
        // A Z ticket needs a closed day with receipts. The X ticket takes any valid date, and its
        // sums are simply zero on a day without sales.
        if (page == kZPage) {
            const auto z = books.zNumbers.find(asked);
            if (z == books.zNumbers.end())
                return std::nullopt;
            document.title = QStringLiteral("Ticket Z n°%1").arg(z->second);
        } else {
            document.title = QStringLiteral("Ticket X");
        }
        document.lines << asked.toString(QStringLiteral("dd/MM/yyyy")) << QString() << periodLines(books, asked, asked);
        document.query = {{QStringLiteral("day"), dayText(asked)}};
        return document;
    }
    if (page == kPeriodicPage) {
        const QDate first = day(QStringLiteral("start"));
        const QDate last = day(QStringLiteral("end"));
        // A reversed period is refused here, unlike in askedDays, which would fall back to today.
        if (!first.isValid() || !last.isValid() || last < first)
            return std::nullopt;
        document.title = QStringLiteral("Ticket Z périodique");
        document.lines << QStringLiteral("Du %1 au %2").arg(first.toString(QStringLiteral("dd/MM/yyyy")),
                                                            last.toString(QStringLiteral("dd/MM/yyyy")))
                       << QString() << periodLines(books, first, last);
        document.query = {{QStringLiteral("start"), dayText(first)}, {QStringLiteral("end"), dayText(last)}};
        return document;
    }
    // Other names end here, the CSV export's among them, so that page cannot be sent to a printer
    // through printDispatch.
    return std::nullopt;
}

// Lays out the document as a standalone HTML page. Texts from the orders and the establishment are
// escaped before they go into the markup.
QByteArray documentPage(const Establishment &est, const PrintedDocument &document, bool preview)
{
    QString body;
    for (const QString &line : document.lines)
        body += line.isEmpty() ? QStringLiteral("<hr>\n") : QStringLiteral("<p>%1</p>\n").arg(line.toHtmlEscaped());
    // The preview has a way back to the back office, which the program's view must not follow.
    const QString back = preview ? QStringLiteral("<a id=\"back\" href=\"/admin/index.php\">Retour au back-office</a>\n") : QString();
    const QString logo = est.logoUrl.isEmpty() ? QString()
                                               : QStringLiteral("<img alt=\"\" src=\"%1\" width=\"64\" height=\"64\">\n").arg(est.logoUrl.toHtmlEscaped());
    // The texts are put in by a single arg call, so a "%1" inside a name or a line is not taken
    // for a placeholder. The 96px of padding at the top keeps the content clear of the fixed 72px
    // bar of the preview.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
                          "<style>body{font-family:sans-serif;margin:0;padding:96px 24px 24px;color:#06070b;background:#fff}"
                          "#back{position:fixed;left:0;top:0;right:0;height:72px;line-height:72px;text-align:center;"
                          "background:#e6e6e7;color:#06070b}p{margin:4px 0}hr{border:0;border-top:1px dashed #999}</style></head>\n"
                          "<body>\n%2%3<h1>%1</h1>\n<h2>%4</h2>\n%5</body></html>\n")
        .arg(document.title.toHtmlEscaped(), back, logo, est.name.toHtmlEscaped(), body)
        .toUtf8();
}

// Serves one print-view page. It reads the session without testing it, so its routes must be
// registered with an access that requires one.
void printView(SandboxServer &server, const QString &page, const RouteCall &call)
{
    const Establishment *est = callerEstablishment(server, *call.session, call.reply);
    if (!est)
        return;
    QUrlQuery query;
    query.setQueryItems(call.request.query);
    const std::optional<PrintedDocument> document = documentOf(server, *est, page, query);
    if (!document)
        return call.reply->send(notFound(QStringLiteral("Document introuvable.")));
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    // Just the value "1" turns the preview on; the query is otherwise needed to find the document.
    response.body = documentPage(*est, *document, query.queryItemValue(QStringLiteral("preview")) == QLatin1String("1"));
    call.reply->send(response);
}

// ---- CSV export --------------------------------------------------------------------------------

// One line per receipt of the asked days, ";"-separated, amounts with a decimal comma.
void csvExport(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    // Uses the same fallback to today as the accounting answer, so both cover the same days for
    // the same query.
    const auto [first, last] = askedDays(server, *est, request);
    const Books books = booksOf(server, *est);
    // 1234.5 gives "1234,50", without a thousands separator or a currency sign. The comma is why
    // the columns are separated by semicolons.
    const auto decimal = [](double amount) { return QString::number(roundMoney(amount), 'f', 2).replace('.', ','); };
    QString body = QStringLiteral("ticket;jour;ttc;tva\r\n");
    // Oldest first, in the order of the ticket numbers, whereas the accounting answer lists the
    // newest first.
    for (const Receipt &receipt : books.receipts) {
        if (receipt.day < first || receipt.day > last)
            continue;
        body += QStringLiteral("%1;%2;%3;%4\r\n")
                    .arg(receipt.number)
                    .arg(dayText(receipt.day), decimal(receipt.ttc), decimal(receipt.tva));
    }
    HttpResponse response;
    response.contentType = "text/csv; charset=utf-8";
    response.body = body.toUtf8();
    // The name carries the days actually used, after any fallback:
    // "comptabilite_2024-05-01_2024-05-31.csv" for the month of May.
    response.headers.append({"Content-Disposition", QStringLiteral("attachment; filename=\"comptabilite_%1_%2.csv\"")
                                                        .arg(dayText(first), dayText(last))
                                                        .toLatin1()});
    reply->send(response);
}

// ---- Print dispatch ----------------------------------------------------------------------------

// How this device prints a document, from its receipt print profile: on its network printer
// ("ip"), in its browser ("default", "escpos"), or by the agent or the cloud service; without a
// profile the establishment's ticket printer, else the server's agent.
void printDispatch(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // Without a body the request has been answered by jsonBody, so nothing more may be sent.
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const QUrl link(textOf(member(*body, "print_url")), QUrl::StrictMode);
    const QUrl base = server.apiBaseUrl();
    const QString page = link.path().section(QLatin1Char('/'), -1);
    // The link must be one of this server's own: same scheme, host and port, and a page directly
    // under the API's path. Rebuilding the path from its last segment turns down deeper paths, as
    // "/x/page.php" under the base would not compare equal.
    if (!link.isValid() || link.scheme() != base.scheme() || link.host() != base.host() || link.port() != base.port()
        || link.path() != base.path() + QLatin1Char('/') + page)
        return reply->send(invalid(QStringLiteral("URL d'impression invalide.")));
    // The link is resolved against the caller's own books, so it has to name a document of that
    // establishment.
    const std::optional<PrintedDocument> document = documentOf(server, *est, page, QUrlQuery(link));
    if (!document)
        return reply->send(invalid(QStringLiteral("URL d'impression invalide.")));

    const json::object profile = objectOf(member(*body, "device_print_profile"));
    QString method = textOf(member(profile, "method")).toLower();
    const json::array printers = arrayOf(member(profile, "printers"));
    // The first printer of the profile is the one used; further ones are ignored.
    json::object printer = printers.empty() ? json::object() : objectOf(&printers.front());
    // Without a method the printers of the profile are dropped too, and the establishment's own
    // ticket printer takes their place. If it has no host, the method becomes "agent" and the
    // printer is not used.
    if (method.isEmpty()) {
        method = est->ticketPrinterHost.isEmpty() ? QStringLiteral("agent") : QStringLiteral("ip");
        printer = json::object();
        printer["host"] = jsonString(est->ticketPrinterHost);
        printer["port"] = est->ticketPrinterPort;
    }
    json::object plan;
    // The method goes back in lower case as the mode. One that matches neither branch below, such
    // as "agent", gets a plan of just the mode and the message.
    plan["mode"] = jsonString(method);
    plan["message"] = jsonString(document->title);
    if (method == QLatin1String("ip")) {
        json::object target;
        target["host"] = jsonString(textOf(member(printer, "host")));
        target["port"] = intOf(member(printer, "port")).value_or(9100);
        target["name"] = "Imprimante caisse";
        plan["ip_printer"] = std::move(target);
        // The device sends these bytes to the printer itself, so the whole ticket travels in the
        // answer, in base64 because JSON holds text. The establishment's name and the title are
        // put above the document's lines.
        const QByteArray bytes = escposTicket(QStringList{est->name, document->title} + document->lines);
        plan["escpos_base64"] = jsonString(QString::fromLatin1(bytes.toBase64()));
    } else if (method == QLatin1String("default") || method == QLatin1String("escpos")) {
        // Starts from the document's own items, so a token or flag in the link received is not
        // repeated; the caller's token is added instead, as a browser sends no header of the
        // program's.
        QList<QPair<QString, QString>> items = document->query;
        items.append({QStringLiteral("autoprint"), QStringLiteral("1")});
        items.append({QStringLiteral("token"), QString::fromLatin1(session.token)});
        plan["print_url"] = jsonString(pageLink(server, document->page, items));
    }
    reply->send(ok(std::move(plan)));
}

} // namespace

// The handlers keep a reference to the server, which must therefore outlive the table. The page's
// name is copied into each handler, because the loop's list is gone by the time a request comes
// in.
void registerAccountingRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("GET", apiRoute("/comptabilite.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { accounting(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/comptabilite_print_dispatch.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { printDispatch(server, *call.session, call.request, call.reply); });
    // A download opened from its address has the token in the query, as csv's download_url writes
    // it, so the header alone is not required here.
    routes.add("GET", apiRoute("/") + kExportPage, RouteAccess::SessionOrQueryToken,
               [&server](const RouteCall &call) { csvExport(server, *call.session, call.request, call.reply); });
    // Opened in the browser or the program's web view, which carry the token in the address. The
    // X ticket's page is the back office's own (routes_admin.cpp).
    for (const QString &page : {kCaissePage, kZPage, kPeriodicPage})
        routes.add("GET", apiRoute("/") + page, RouteAccess::SessionOrQueryToken,
                   [&server, page](const RouteCall &call) { printView(server, page, call); });
}

} // namespace p4v::sandbox
