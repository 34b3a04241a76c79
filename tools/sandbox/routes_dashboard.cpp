// Dashboard routes of the mobile API: the home figures, the cash register and its tickets, the
// start banners, the losses, the reports' breakdowns and the delivery-platform stores (the
// employees' clocks come from the time clock's routes).
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include <QLocale>

#include "sandbox/hygiene_shared.h"
#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

QString frenchDay(const QDate &day)
{
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

// French keeps the singular for zero and one, so 0 and 1 give "commande à accepter" and 2 is the
// first count to take the plural.
QString countLabel(int count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count >= 2 ? plural : singular);
}


// Types other than the two delivery platforms come back unchanged, so "caisse" and "web" label
// their cards with the raw type.
QString channelLabel(const QString &type)
{
    if (type == QLatin1String("uber"))
        return QStringLiteral("Uber Eats");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("Deliveroo");
    return type;
}

// Figures of the orders of one period.
struct PeriodFigures {
    // The sales and counted fields leave cancelled orders out, while the unpaid fields take
    // whatever unpaidOf reports for any order of the period. The two sets can therefore overlap or
    // differ, and unpaid is not a part of sales.
    double sales = 0.0;
    int counted = 0;
    double unpaid = 0.0;
    int unpaidCount = 0;
    std::map<QString, int> byChannel;
};

PeriodFigures figuresOf(const QList<const StoredOrder *> &orders, const QDateTime &start, const QDateTime &end)
{
    PeriodFigures figures;
    // One pass over the establishment's orders. The dashboard runs it twice, for the period and
    // for the one before it, and the register ticket runs it once for the business day.
    for (const StoredOrder *order : orders) {
        if (!inPeriod(*order, start, end))
            continue;
        if (!isCancelledStatus(statusOf(*order))) {
            figures.sales += amountOf(*order);
            ++figures.counted;
            ++figures.byChannel[textOf(member(order->json, "type"))];
        }
        // This test stands outside the cancelled check on purpose of the totals: an order can add
        // to the unpaid figures whatever its status. Orders with nothing lost do not raise
        // unpaidCount.
        if (const double lost = unpaidOf(*order); lost > 0.0) {
            figures.unpaid += lost;
            ++figures.unpaidCount;
        }
    }
    // Rounding waits until the sums are complete, so the rounding of single orders does not pile
    // up in the total.
    figures.sales = roundMoney(figures.sales);
    figures.unpaid = roundMoney(figures.unpaid);
    return figures;
}

// The trend of a figure against the previous period: "up", "down" or "flat" and a whole percentage.
std::pair<const char *, QString> trendOf(double current, double previous)
{
    // Equal figures are caught first, which also covers zero against zero. Past this point a zero
    // previous figure means a change from nothing, shown as 100 % instead of dividing by zero.
    if (std::fabs(current - previous) < 0.000001)
        return {"flat", QStringLiteral("0")};
    // With 120 against 100 this gives 20, sent as "up" and "20"; 75 against 100 gives -25, sent as
    // "down" and "25". A change under half a percent keeps its direction but rounds to "0", as
    // 1002 against 1000 does.
    const double pct = previous == 0.0 ? 100.0 : (current - previous) / previous * 100.0;
    return {pct >= 0 ? "up" : "down", QString::number(std::llround(std::fabs(pct)))};
}

// Pairs a figure with its trend for the dashboard's small cards. Order counts pass through the
// same double parameter as money, so they are sent as floating-point values too.
json::object miniCard(const char *key, const QString &label, double value, double previous)
{
    json::object card;
    card["key"] = key;
    card["label"] = jsonString(label);
    card["value"] = value;
    const auto [trendClass, trendPct] = trendOf(value, previous);
    card["trend_class"] = trendClass;
    card["trend_pct"] = jsonString(trendPct);
    return card;
}

QString frenchMonth(const QDate &day)
{
    // The locale is named explicitly so that the month comes out in French whatever the locale of
    // the machine running the server.
    return QLocale(QLocale::French).toString(day, QStringLiteral("MMMM yyyy"));
}

// Shared by the dashboard and by startPrompts, so both answers describe the banners with the same
// four keys.
json::object promptsJson(const StartPromptFlags &flags)
{
    return json::object{{"connect", flags.connect}, {"inventory", flags.inventory}, {"lock", flags.lock}, {"settings", flags.settings}};
}

// The top sales of a period: products and rayons (five at most), and the paid orders of the last
// seven business days per two-hour slot.
json::object salesCards(SandboxServer &server, int entreprise, const QList<const StoredOrder *> &orders, const QDateTime &start,
                        const QDateTime &end, const QDateTime &dayStart, double sales)
{
    // One accumulator serves both rankings: products fill the image and leave the color empty,
    // rayons do the reverse. Both keys are still sent in every row.
    struct Total {
        QString name;
        QString image;
        QString color;
        double total = 0.0;
    };
    // Products are grouped by the name on the order line, not by article id, so free lines with
    // the same name add up and a renamed article gives two rows.
    std::map<QString, Total> products;
    std::map<int, Total> rayons;
    for (const StoredOrder *order : orders) {
        if (!inPeriod(*order, start, end) || isCancelledStatus(statusOf(*order)))
            continue;
        for (const json::value &line : arrayOf(member(order->json, "items"))) {
            const QString name = textOf(member(line, "name"));
            // A line without a quantity counts as one piece and a line without a price as zero, so
            // an incomplete line does not stop the calculation.
            const double total = doubleOf(member(line, "quantity")).value_or(1) * doubleOf(member(line, "unit_price")).value_or(0);
            Total &product = products[name];
            product.name = name;
            // Each line overwrites the image, so the product ends up with the one from the last
            // order line read.
            product.image = textOf(member(line, "image_url"));
            product.total += total;
            const Article *article = server.restaurant().article(entreprise, int(intOf(member(line, "article_id")).value_or(0)));
            // An article in several rayons is credited to its first one alone, which keeps a sale
            // from being counted twice. Unknown articles, free lines and articles without a rayon
            // share key 0.
            const int rayonId = article && !article->rayonIds.isEmpty() ? article->rayonIds.first() : 0;
            Total &rayon = rayons[rayonId];
            rayon.total += total;
            // An empty name marks an entry just created by the map. It first gets the
            // free-articles label, then the loop replaces it if this establishment has a rayon of
            // that id; the id alone is not enough, as the list covers several establishments.
            if (rayon.name.isEmpty()) {
                rayon.name = QStringLiteral("Articles libres");
                rayon.color = QStringLiteral("second");
                for (const Rayon &known : server.restaurant().rayons()) {
                    if (known.id == rayonId && known.entreprise == entreprise) {
                        rayon.name = known.name;
                        rayon.color = known.color;
                    }
                }
            }
        }
    }
    // The list is taken by value because it is sorted in place. Rows with equal totals come in no
    // fixed order, since std::sort is not stable.
    const auto rows = [sales](std::vector<Total> list) {
        std::sort(list.begin(), list.end(), [](const Total &a, const Total &b) { return a.total > b.total; });
        json::array out;
        for (size_t i = 0; i < list.size() && i < 5; ++i) {
            json::object row;
            row["name"] = jsonString(list[i].name);
            row["image"] = jsonString(list[i].image);
            row["color"] = jsonString(list[i].color);
            row["total"] = roundMoney(list[i].total);
            // The share is measured against the order amounts passed in as sales, not against the
            // sum of the lines, so the shares need not add up to 100. A line total of 125 for
            // sales of 500 gives 25; without sales the share is 0.
            row["share"] = sales > 0 ? qint64(std::llround(list[i].total * 100.0 / sales)) : 0;
            out.push_back(std::move(row));
        }
        return out;
    };
    std::vector<Total> productList;
    for (auto &[key, total] : products)
        productList.push_back(total);
    std::vector<Total> rayonList;
    for (auto &[key, total] : rayons)
        rayonList.push_back(total);

    json::array days;
    json::array slotNames;
    json::array counts;
    qint64 busiest = 0;
    // Twelve labels from "00h-02h" to "22h-24h", in the same order as the counters below, so an
    // index means the same slot in both arrays.
    for (int slot = 0; slot < 12; ++slot)
        slotNames.push_back(jsonString(QStringLiteral("%1h-%2h").arg(slot * 2, 2, 10, QLatin1Char('0')).arg(slot * 2 + 2, 2, 10, QLatin1Char('0'))));
    // Runs from six days ago to the current business day, oldest first. It starts from dayStart
    // and not from the requested period, so the grid stays on the latest week when another period
    // is chosen.
    for (int back = 6; back >= 0; --back) {
        const QDateTime from = dayStart.addDays(-back);
        // The window stops one second before the next day starts, so that an order at the exact
        // changeover is not counted in two days.
        const QDateTime to = from.addDays(1).addSecs(-1);
        days.push_back(jsonString(from.date().toString(Qt::ISODate)));
        json::array perSlot;
        std::array<qint64, 12> paid{};
        for (const StoredOrder *order : orders) {
            // The slot comes from the clock hour and the row from the business day. With days
            // starting at 04:00, an order paid for at 01:30 on the 5th lands in the row of the
            // 4th, slot 0. An hour of 0 to 23 halved stays within the twelve counters.
            if (inPeriod(*order, from, to) && intOf(member(order->json, "payment_status")).value_or(0) == 1)
                ++paid[size_t(order->createdAt.time().hour() / 2)];
        }
        for (const qint64 count : paid) {
            perSlot.push_back(count);
            busiest = std::max(busiest, count);
        }
        counts.push_back(std::move(perSlot));
    }
    json::object activity;
    activity["days"] = std::move(days);
    activity["slots"] = std::move(slotNames);
    activity["counts"] = std::move(counts);
    // All seven rows are meant for the grid, so it starts at index 0; breakdowns sends an earlier
    // window first and gives a later start.
    activity["grid_start"] = 0;
    activity["grid_max"] = busiest;

    json::object cards;
    cards["products"] = rows(std::move(productList));
    cards["rayons"] = rows(std::move(rayonList));
    cards["activity"] = std::move(activity);
    return cards;
}

void dashboard(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // A missing establishment does not end this request, unlike in the other handlers. The answer
    // is then built with a day starting at 04:00, a closed register and default banner flags, so
    // each later use of est has to allow for null.
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime moment = server.now();
    auto [start, end] = businessDay(moment, serviceTime);
    // Kept apart before a requested period can replace start. The chart and the activity grid
    // follow the current business day through dayStart, while the totals, cards and lists follow
    // start and end.
    const QDateTime dayStart = start;
    QString periodLabel = QStringLiteral("Aujourd’hui");
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql")) {
        std::tie(start, end) = *period;
        periodLabel = QStringLiteral("Du %1 au %2").arg(frenchDay(start.date()), frenchDay(end.date()));
    }
    // The period before, as long as this one.
    const qint64 length = start.secsTo(end) + 1;
    const QDateTime previousStart = start.addSecs(-length);
    const QDateTime previousEnd = start.addSecs(-1);
    const QList<const StoredOrder *> orders = server.restaurant().ordersOf(session.entreprise);
    const PeriodFigures now = figuresOf(orders, start, end);
    const PeriodFigures before = figuresOf(orders, previousStart, previousEnd);

    int toAccept = 0;
    // Keyed by the label of the payment line; the map's ordering also sorts the methods in the
    // answer by label.
    std::map<QString, std::pair<int, double>> byMethod;
    json::array marketplace;
    for (const StoredOrder *order : orders) {
        if (!inPeriod(*order, start, end))
            continue;
        const int status = statusOf(*order);
        // Orders in status 8 are those announced as waiting to be accepted in the alert built
        // further down.
        if (status == 8)
            ++toAccept;
        // Payment lines are read whatever the status of the order, so those of a cancelled order
        // count as well.
        for (const json::value &line : arrayOf(member(order->json, "payment_lines"))) {
            auto &entry = byMethod[textOf(member(line, "label"))];
            const double amount = doubleOf(member(line, "amount")).value_or(0.0);
            entry.first += 1;
            // A refund adds one to the count but takes its amount off. A payment of 20 and a
            // refund of 5 under one label give a count of 2 and an amount of 15.
            entry.second += boolOf(member(line, "is_refund")).value_or(false) ? -amount : amount;
        }
        const QString type = textOf(member(order->json, "type"));
        if ((type == QLatin1String("uber") || type == QLatin1String("deliveroo")) && (status == 2 || status == 4)) {
            // The card starts as a copy of the order's JSON, so the label and expiry added here do
            // not reach the stored order.
            json::object card = order->json;
            card["type_label"] = jsonString(channelLabel(type));
            // A ready order's card leaves two hours after the sale; one in preparation stays.
            card["expires_at_ms"] = status == 4 ? order->createdAt.addSecs(2 * 3600).toMSecsSinceEpoch() : 0;
            marketplace.push_back(std::move(card));
        }
    }

    // Chart: daily sales over the month or the last 30 days, hourly today, each against the same
    // point of the period before.
    const QString chartPeriod = [&] {
        const QString asked = request.queryValue(QStringLiteral("chart_period")).trimmed().toLower();
        // Any other value, or none at all, falls back to the month instead of being refused. The
        // value kept here is sent back as the chart's period.
        return asked == QLatin1String("last30") || asked == QLatin1String("today") ? asked : QStringLiteral("month");
    }();
    json::array bars;
    double chartTotal = 0.0;
    // Starting from 1 keeps the scale above zero when there are no sales at all.
    double chartMax = 1.0;
    // The upper bound is excluded here, unlike in the inclusive windows used with inPeriod, so
    // callers pass the start of the next hour or day and neighbouring bars do not share an order.
    // Each call scans all the orders again, twice per bar with its comparison.
    auto salesBetween = [&](const QDateTime &from, const QDateTime &to) {
        double total = 0.0;
        for (const StoredOrder *order : orders)
            if (order->createdAt >= from && order->createdAt < to && !isCancelledStatus(statusOf(*order)))
                total += amountOf(*order);
        return roundMoney(total);
    };
    // Appends a bar and updates the running total and maximum at once, so chartTotal and chartMax
    // can be read only after the last bar is added.
    auto addBar = [&](int day, const QString &label, const QString &tick, double value, bool future,
                      const QString &comparisonLabel, std::optional<double> comparison) {
        json::object bar;
        bar["day"] = day;
        bar["value"] = value;
        bar["label"] = jsonString(label);
        bar["comparison_label"] = jsonString(comparisonLabel);
        // A missing comparison is sent as null, which keeps "nothing to compare with" distinct
        // from a day without sales, sent as 0.
        bar["comparison_value"] = comparison ? json::value(*comparison) : json::value(nullptr);
        bar["is_future"] = future;
        bar["tick"] = jsonString(tick);
        // Against the day's profitability base of 500: orange from 70 %, green from 100 %.
        bar["threshold_pct"] = value >= 500.0 ? 50.0 : 150.0;
        bar["orange_pct"] = value >= 350.0 ? 50.0 : 150.0;
        bars.push_back(std::move(bar));
        chartTotal += value;
        // The comparison takes part in the maximum so that a better day in the earlier period
        // still fits the scale.
        chartMax = std::max({chartMax, value, comparison.value_or(0.0)});
    };
    QString chartComparison;
    if (chartPeriod == QLatin1String("today")) {
        chartComparison = QStringLiteral("hier");
        for (int hour = 0; hour < 24; ++hour) {
            // Hours are counted from the start of the business day, not from midnight. With a
            // start at 04:00 the first bar is 04h and the last is 03h of the next morning; the
            // bar's day field holds this index, not the clock hour.
            const QDateTime from = dayStart.addSecs(3600 * hour);
            const QDateTime yesterday = from.addDays(-1);
            addBar(hour, from.toString(QStringLiteral("HH'h'")), hour % 3 == 0 ? from.toString(QStringLiteral("HH'h'")) : QString(),
                   salesBetween(from, from.addSecs(3600)), from > moment, QStringLiteral("hier ") + yesterday.toString(QStringLiteral("HH'h'")),
                   salesBetween(yesterday, yesterday.addSecs(3600)));
        }
    } else {
        const QDate today = dayStart.date();
        const bool month = chartPeriod == QLatin1String("month");
        // The month runs to its last day, including the days still to come, while the 30-day view
        // ends today: today and the 29 days before it.
        const QDate first = month ? QDate(today.year(), today.month(), 1) : today.addDays(-29);
        const QDate last = month ? first.addMonths(1).addDays(-1) : today;
        chartComparison = month ? frenchMonth(first.addMonths(-1)) : QStringLiteral("30 jours précédents");
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            // Each bar covers a business day: it begins at the service time of the calendar day,
            // so sales after midnight stay with the evening before.
            const QDateTime from(day, dayStart.time());
            // Within this loop the name hides the previous period's figures declared above, which
            // are in use again after the loop.
            const QDate before = month ? day.addMonths(-1) : day.addDays(-30);
            // A day the previous month does not have (the 31st after a month of 30) has no comparison.
            std::optional<double> comparison;
            // QDate::addMonths falls back to the last day of a shorter month, so 31 March becomes
            // 28 or 29 February. Comparing the day numbers detects this and leaves the comparison
            // empty, which avoids setting several days against the same one.
            if (!month || before.day() == day.day())
                comparison = salesBetween(QDateTime(before, dayStart.time()), QDateTime(before, dayStart.time()).addDays(1));
            // The tick is left empty except on the 1st and on multiples of five, while the label
            // carries the full date for every bar.
            addBar(day.day(), frenchDay(day), (day.day() == 1 || day.day() % 5 == 0) ? QString::number(day.day()) : QString(),
                   salesBetween(from, from.addDays(1)), day > today, frenchDay(before), comparison);
        }
    }
    json::object chart;
    chart["total_value"] = roundMoney(chartTotal);
    chart["scale_max"] = std::ceil(chartMax);
    chart["rentabilite_base"] = 500.0;
    chart["bars"] = std::move(bars);
    chart["comparison_label"] = jsonString(chartComparison);
    chart["period"] = jsonString(chartPeriod);

    json::object kpis;
    kpis["unpaid_amount"] = now.unpaid;
    kpis["unpaid_count"] = now.unpaidCount;
    // Sales of 500 reach the full score of 100, where it is capped. The fraction is cut off, so
    // 263 gives 52.
    const auto score = [](double sales) { return int(std::min(100.0, sales / 5.0)); };
    const auto lossScore = [](const PeriodFigures &figures) {
        // Unpaid amounts as a percentage of sales, cut to a whole number and capped at 100: 30
        // unpaid for 400 sold gives 7. Without sales the score is 0, which also avoids the
        // division by zero.
        return figures.sales > 0.0 ? int(std::min(100.0, figures.unpaid * 100.0 / figures.sales)) : 0;
    };
    const int rent = score(now.sales);
    kpis["rent_score"] = rent;
    kpis["rent_bar"] = rent;
    // The trend compares the capped scores, not the amounts. Sales of 900 after 600 both score 100
    // and show as flat.
    const auto [rentClass, rentPct] = trendOf(rent, score(before.sales));
    kpis["rent_trend_class"] = rentClass;
    kpis["rent_trend_pct"] = jsonString(rentPct);
    const int loss = lossScore(now);
    kpis["loss_score"] = loss;
    kpis["loss_bar"] = loss;
    const auto [lossClass, lossPct] = trendOf(loss, lossScore(before));
    kpis["loss_trend_class"] = lossClass;
    kpis["loss_trend_pct"] = jsonString(lossPct);

    json::array alerts;
    if (toAccept > 0) {
        json::object alert;
        alert["tone"] = "warning";
        alert["icon"] = "alert-circle";
        alert["text"] = jsonString(countLabel(toAccept, QStringLiteral("commande à accepter"), QStringLiteral("commandes à accepter")));
        alert["action"] = "";
        alerts.push_back(std::move(alert));
    }
    json::array lossAlerts;
    if (now.unpaidCount > 0) {
        json::object alert;
        alert["tone"] = "danger";
        alert["icon"] = "x-circle";
        alert["label"] = jsonString(countLabel(now.unpaidCount, QStringLiteral("commande non encaissée"), QStringLiteral("commandes non encaissées")));
        alert["amount"] = now.unpaid;
        alert["prefix"] = "-";
        lossAlerts.push_back(std::move(alert));
    }

    json::object modules;
    // Only permissions whose key starts with "module_" are passed on; a user that cannot be found
    // leaves the object empty.
    if (const User *user = server.restaurant().user(session.userId))
        for (const auto &entry : server.restaurant().permissionsOf(*user))
            if (entry.key().starts_with("module_"))
                modules[entry.key()] = entry.value();

    json::array methods;
    for (const auto &[label, entry] : byMethod) {
        json::object method;
        method["label"] = jsonString(label);
        method["count"] = entry.first;
        method["amount"] = roundMoney(entry.second);
        methods.push_back(std::move(method));
    }

    const bool open = est && est->cashRegisterOpen;
    json::object caisse;
    caisse["is_open"] = open ? 1 : 0;
    caisse["x_count"] = est ? est->xCount : 0;
    caisse["action_label"] = open ? "Fermer la caisse" : "Ouvrir la caisse";
    caisse["action_tone"] = open ? "danger" : "success";
    caisse["auto_message"] = "";

    // The day's hygiene summary for those who keep the registers; off for the others.
    json::object hygiene;
    const User *hygieneUser = server.restaurant().user(session.userId);
    if (hygieneUser && boolOf(member(server.restaurant().permissionsOf(*hygieneUser), "page_hygiene")).value_or(false)) {
        // The alerts array is handed over as well, so this call has to come before the array is
        // moved into the answer.
        hygiene = HygieneHub::of(server).dashboardHygiene(session.entreprise, server.now(), alerts);
    } else {
        hygiene["enabled"] = false;
        hygiene["todo_count"] = 0;
        hygiene["todo_display"] = "0 tâche";
        hygiene["todo_level"] = "success";
        hygiene["overview"] = json::object();
    }

    // These losses are the unpaid orders alone. The estimates for paused stores and unavailable
    // articles belong to the losses route, so its amounts can be higher for the same day.
    json::object reports;
    reports["has_losses"] = now.unpaid > 0.0;
    reports["losses"] = now.unpaid;
    const auto [lossesClass, lossesPct] = trendOf(now.unpaid, before.unpaid);
    reports["losses_trend_class"] = lossesClass;
    reports["losses_trend_pct"] = jsonString(lossesPct);

    // Statistics cards, then one card per sales channel (orders counted).
    json::array minis{miniCard("sales", QStringLiteral("Ventes"), now.sales, before.sales),
                      miniCard("losses", QStringLiteral("Pertes"), now.unpaid, before.unpaid),
                      miniCard("orders", QStringLiteral("Commandes"), now.counted, before.counted)};
    // The list is fixed, so a channel without orders still gets its card with 0. An order of
    // another type counts in the "orders" card but in none of these.
    for (const char *channel : {"caisse", "web", "uber", "deliveroo"}) {
        const QString key = QString::fromLatin1(channel);
        const auto count = [&key](const PeriodFigures &figures) {
            // Looked up with find because the figures are const and a channel without orders has
            // no entry, which reads as zero.
            const auto found = figures.byChannel.find(key);
            return found == figures.byChannel.end() ? 0 : found->second;
        };
        minis.push_back(miniCard(channel, channelLabel(key), count(now), count(before)));
    }
    const double basket = now.counted > 0 ? roundMoney(now.sales / now.counted) : 0.0;
    const double basketBefore = before.counted > 0 ? roundMoney(before.sales / before.counted) : 0.0;

    json::object out;
    out["service_time"] = jsonString(serviceTime);
    // The same ten minutes in two forms; a change to one needs the same change to the other.
    out["lock_value"] = "10m";
    out["lock_seconds"] = 600;
    out["start_sql"] = jsonString(sqlDateTime(start));
    out["end_sql"] = jsonString(sqlDateTime(end));
    out["period_label"] = jsonString(periodLabel);
    out["alerts"] = std::move(alerts);
    out["marketplace_orders"] = std::move(marketplace);
    out["kpis"] = std::move(kpis);
    out["chart"] = std::move(chart);
    out["loss_alerts"] = std::move(lossAlerts);
    out["has_loss_alerts"] = now.unpaidCount > 0;
    out["module_permissions"] = std::move(modules);
    out["checkout_scan_orders"] = businessFlag(server, session.entreprise, "checkout_scan_orders");
    out["mini_cards"] = std::move(minis);
    out["average_basket"] = miniCard("average_basket", QStringLiteral("Panier moyen"), basket, basketBefore);
    out["reports"] = std::move(reports);
    out["hygiene"] = std::move(hygiene);
    // Receives the answer object itself, so it must run before out is moved into the reply.
    addTimeClockDashboard(server, session.entreprise, out);
    out["caisse"] = std::move(caisse);
    out["payment_methods"] = std::move(methods);
    // The total sales serve as the base of the shares, and dayStart ties the activity grid to the
    // current day while the rankings use the requested period.
    out["sales_cards"] = salesCards(server, session.entreprise, orders, start, end, dayStart, now.sales);
    out["start_prompts"] = promptsJson(est ? est->startPrompts : StartPromptFlags());
    reply->send(ok(std::move(out)));
}

// The ESC/POS bytes of an X or Z ticket: the day's figures in plain text, then a cut.
QByteArray registerTicket(const Establishment &est, const QString &title, const PeriodFigures &figures, const QDateTime &moment)
{
    // Amounts are printed with exactly two decimals, so 12.5 reads 12.50. The text is built here
    // and escposTicket turns the lines into printer bytes.
    return escposTicket({est.name, title, moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")), QString(),
                         QStringLiteral("Commandes : %1").arg(figures.counted),
                         QStringLiteral("Ventes : %1 EUR").arg(figures.sales, 0, 'f', 2),
                         QStringLiteral("Non encaisse : %1 EUR").arg(figures.unpaid, 0, 'f', 2)});
}

// The caller's establishment, or none after answering 404.
Establishment *callerEstablishment(SandboxServer &server, const Session &session, const Reply &reply)
{
    // On null the reply has already been sent, so the caller must return without sending another.
    // Otherwise the pointer leads to the establishment itself, through which cashRegister and
    // startPrompts make their changes.
    Establishment *est = server.restaurant().establishment(session.entreprise);
    if (!est)
        reply->send(notFound(QStringLiteral("Établissement introuvable.")));
    return est;
}

void cashRegister(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // The reply is handed to jsonBody so that it can answer for a bad body; the handler then just
    // returns.
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const QString action = textOf(member(*body, "action")).toLower();
    json::object out;
    if (action == QLatin1String("open")) {
        est->cashRegisterOpen = true;
        out["message"] = "Caisse ouverte.";
    } else if (action == QLatin1String("close")) {
        est->cashRegisterOpen = false;
        out["message"] = "Caisse fermée.";
    } else if (action == QLatin1String("print_x") || action == QLatin1String("print_z")) {
        const bool z = action == QLatin1String("print_z");
        const QDateTime moment = server.now();
        const auto [dayStart, dayEnd] = businessDay(moment, est->serviceTime);
        // The counter is raised before it is read, so the ticket carries the new number: after
        // three X tickets the next is number 4. X and Z tickets have separate counters, and both
        // print modes use up a number.
        const int number = z ? ++est->zCount : ++est->xCount;
        const QString title = QStringLiteral("Ticket %1 n°%2").arg(z ? QStringLiteral("Z") : QStringLiteral("X")).arg(number);
        // The server's agent prints, unless the establishment names a network printer.
        json::object plan;
        // In agent mode the plan holds no ticket content. With a named printer the client gets the
        // address and the finished ticket, which covers the current business day.
        if (est->ticketPrinterHost.isEmpty()) {
            plan["print_mode"] = "agent";
        } else {
            plan["print_mode"] = "ip";
            json::object printer;
            printer["host"] = jsonString(est->ticketPrinterHost);
            printer["port"] = est->ticketPrinterPort;
            printer["name"] = "Imprimante caisse";
            plan["ip_printer"] = std::move(printer);
            const QByteArray ticket = registerTicket(*est, title, figuresOf(server.restaurant().ordersOf(est->id), dayStart, dayEnd), moment);
            // The raw printer bytes cannot go into a JSON string as they are, hence the base64
            // form.
            plan["escpos_base64"] = jsonString(QString::fromLatin1(ticket.toBase64()));
        }
        out["message"] = jsonString(title);
        // The plan's key depends on the ticket printed, so an answer holds either "ticket_x" or
        // "ticket_z", not both.
        out[z ? "ticket_z" : "ticket_x"] = std::move(plan);
    } else if (action != QLatin1String("state")) {
        // Reached for anything but the known actions. "state" is one of them and passes through
        // without a change, which lets a client read the register with the same request.
        return reply->send(invalid(QStringLiteral("Action caisse invalide.")));
    }
    // Built after the action has been applied, so it shows the register as it now stands: opening
    // gives is_open 1, and printing an X ticket gives the raised x_count.
    json::object state;
    state["is_open"] = est->cashRegisterOpen ? 1 : 0;
    state["x_count"] = est->xCount;
    out["state"] = std::move(state);
    reply->send(ok(std::move(out)));
}

// Turning a start banner off for good.
void startPrompts(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const QString key = textOf(member(*body, "key"));
    // Each accepted key points to one flag of the establishment, so a single check and a single
    // write below serve all four. The keys in the request differ from those in the answer:
    // "dashboard" stands for the connect flag.
    bool *flag = nullptr;
    if (key == QLatin1String("dashboard"))
        flag = &est->startPrompts.connect;
    else if (key == QLatin1String("dashboard-lock-code"))
        flag = &est->startPrompts.lock;
    else if (key == QLatin1String("dashboard-inventory"))
        flag = &est->startPrompts.inventory;
    else if (key == QLatin1String("dashboard-settings"))
        flag = &est->startPrompts.settings;
    if (!flag)
        return reply->send(invalid(QStringLiteral("Alerte invalide.")));
    *flag = false;
    json::object out;
    // All four flags are sent back, so the client can refresh its banners without loading the
    // dashboard again.
    out["start_prompts"] = promptsJson(est->startPrompts);
    reply->send(ok(std::move(out)));
}

// ---- Losses ------------------------------------------------------------------------------------

// The average order of a channel over the last seven business days, today included.
double averageOrder(const QList<const StoredOrder *> &orders, const QDateTime &todayStart, const QString &type)
{
    double total = 0.0;
    int count = 0;
    for (const StoredOrder *order : orders) {
        // The window opens six days before today's start and closes on the last second of today,
        // which makes seven business days.
        if (inPeriod(*order, todayStart.addDays(-6), todayStart.addDays(1).addSecs(-1)) && !isCancelledStatus(statusOf(*order))
            && textOf(member(order->json, "type")) == type) {
            total += amountOf(*order);
            ++count;
        }
    }
    // Without a recent order on the channel the average is 0, so a paused store then appears with
    // an estimated loss of 0.
    return count > 0 ? total / count : 0.0;
}

// Today's estimated losses: the paused delivery stores and the unavailable articles.
struct TodayLosses {
    json::array platforms;
    json::array articles;
    double total = 0.0;
};

TodayLosses todayLosses(SandboxServer &server, const Establishment &est, const QList<const StoredOrder *> &orders,
                        const QDateTime &todayStart)
{
    TodayLosses losses;
    // The estimate grows with the pause: an average order of 20 and a pause of 45 minutes give 20
    // x 45 / 30 = 30. Stores with no paused minutes are skipped.
    for (const VirtualStore &store : est.virtualStores) {
        if (store.pausedMinutes <= 0)
            continue;
        // One order of the channel missed every half hour of pause.
        const double amount = roundMoney(averageOrder(orders, todayStart, store.platform) * store.pausedMinutes / 30.0);
        json::object line;
        line["label"] = jsonString(channelLabel(store.platform) + QStringLiteral(" · ") + store.name);
        line["during"] = jsonString(QStringLiteral("En pause %1 min").arg(store.pausedMinutes));
        line["amount"] = amount;
        line["severity"] = "warning";
        line["icon"] = "clock";
        line["amount_prefix"] = "";
        losses.platforms.push_back(std::move(line));
        losses.total += amount;
    }
    for (const Article &article : server.restaurant().articles()) {
        // The state "success" marks an article as available and needs no estimate. Among the rest,
        // "warning" means unavailable for today and any other state is shown as unavailable with
        // no known end.
        if (article.entreprise != est.id || article.stockState == QLatin1String("success"))
            continue;
        // What the article sold on an average day lately, at least one.
        double sold = 0.0;
        for (const StoredOrder *order : orders) {
            // These are the seven business days before today. Today is left out, unlike in
            // averageOrder, as the article's sales today are already affected by its absence.
            if (!inPeriod(*order, todayStart.addDays(-7), todayStart.addSecs(-1)))
                continue;
            for (const json::value &item : arrayOf(member(order->json, "items"))) {
                if (intOf(member(item, "article_id")).value_or(0) == article.id)
                    sold += doubleOf(member(item, "quantity")).value_or(1);
            }
        }
        // With 21 pieces sold in the week and a price of 12, the loss is 3 x 12 = 36. With 2
        // pieces the daily average is below one, so the minimum applies and the loss is one price,
        // 12.
        const double amount = roundMoney(article.price * std::max(1.0, sold / 7.0));
        const bool today = article.stockState == QLatin1String("warning");
        json::object line;
        line["label"] = jsonString(article.name);
        line["during"] = jsonString(today ? QStringLiteral("Indisponible aujourd'hui") : QStringLiteral("Indisponible (durée indéterminée)"));
        line["amount"] = amount;
        line["severity"] = today ? "warning" : "danger";
        line["icon"] = "alert";
        line["amount_prefix"] = "";
        losses.articles.push_back(std::move(line));
        losses.total += amount;
    }
    losses.total = roundMoney(losses.total);
    return losses;
}

// Answers with three cards, the unpaid orders of the period and today's estimates. Estimates exist
// for the current day alone, so they enter a card's amount or the lists when the window concerned
// contains the start of today.
void losses(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const QDateTime moment = server.now();
    const auto today = businessDay(moment, est->serviceTime);
    QDate firstDay = today.first.date();
    QDate lastDay = firstDay;
    QString label = QStringLiteral("Aujourd’hui");
    const std::optional<QDate> askedStart = queryDay(request, "start");
    const std::optional<QDate> askedEnd = queryDay(request, "end");
    // Both dates must be given and in order; otherwise the request is treated as one for the
    // current business day, without an error.
    if (askedStart && askedEnd && *askedStart <= *askedEnd) {
        firstDay = *askedStart;
        lastDay = *askedEnd;
        // Asking explicitly for today's date keeps the "Aujourd’hui" label.
        if (firstDay != today.first.date() || lastDay != firstDay)
            label = QStringLiteral("Du %1 au %2").arg(frenchDay(firstDay), frenchDay(lastDay));
    }
    const QTime dayTime = today.first.time();
    const QDateTime start(firstDay, dayTime);
    const QDateTime end = QDateTime(lastDay, dayTime).addDays(1).addSecs(-1);
    // Both ends count, so 1 to 7 May is 7 days and the comparison runs from 24 to 30 April.
    const qint64 days = firstDay.daysTo(lastDay) + 1;
    const QDateTime compareEnd = start.addSecs(-1);
    const QDateTime compareStart = start.addDays(-days);

    const QList<const StoredOrder *> orders = server.restaurant().ordersOf(session.entreprise);
    // Computed once, then shared by the cards and the two lists. The estimates depend on today's
    // start and not on the requested period.
    const TodayLosses estimates = todayLosses(server, *est, orders, today.first);
    // Unpaid orders of a window, with today's estimates when the window holds today.
    auto lostBetween = [&](const QDateTime &from, const QDateTime &to) {
        // A window holds today when it contains the first moment of the current business day.
        // Earlier windows have no estimates, so the card of today compares unpaid orders plus
        // estimates with unpaid orders alone.
        double total = from <= today.first && today.first <= to ? estimates.total : 0.0;
        for (const StoredOrder *order : orders)
            if (inPeriod(*order, from, to))
                total += unpaidOf(*order);
        return roundMoney(total);
    };
    json::array lines;
    for (const StoredOrder *order : orders) {
        // An order outside the period is given a loss of 0, so the next test drops it together
        // with the orders that are fully paid.
        const double lost = inPeriod(*order, start, end) ? unpaidOf(*order) : 0.0;
        if (lost <= 0.0)
            continue;
        json::object line;
        line["label"] = jsonString(QStringLiteral("Commande %1").arg(textOf(member(order->json, "reference"))));
        line["during"] = jsonString(order->createdAt.toString(QStringLiteral("dd/MM HH:mm")));
        line["amount"] = lost;
        line["severity"] = "danger";
        line["icon"] = "x-circle";
        line["amount_prefix"] = "";
        lines.push_back(std::move(line));
    }
    // Each card against the window of the same length just before it.
    auto card = [&](const char *key, const QString &cardLabel, const QDateTime &from, const QDateTime &to) {
        const double amount = lostBetween(from, to);
        // The added second makes up for the inclusive end, as in the dashboard, so the earlier
        // window has exactly the same length and ends just before this one.
        const qint64 length = from.secsTo(to) + 1;
        const auto [trendClass, trendPct] = trendOf(amount, lostBetween(from.addSecs(-length), from.addSecs(-1)));
        json::object object;
        object["key"] = key;
        object["label"] = jsonString(cardLabel);
        object["amount"] = amount;
        // This route names an unchanged figure "vide" where the dashboard sends "flat". Its
        // percentage is also a number and not a string; trendOf returns plain digits, so the
        // conversion holds.
        object["trend_class"] = qstrcmp(trendClass, "flat") == 0 ? "vide" : trendClass;
        object["trend_pct"] = trendPct.toLongLong();
        return object;
    };
    // For a period without today the two estimate lists are sent empty, in line with the main
    // card, which then leaves the estimates out.
    const bool holdsToday = start <= today.first && today.first <= end;
    json::object period;
    period["start"] = jsonString(firstDay.toString(Qt::ISODate));
    period["end"] = jsonString(lastDay.toString(Qt::ISODate));
    period["compare_start"] = jsonString(firstDay.addDays(-days).toString(Qt::ISODate));
    period["compare_end"] = jsonString(firstDay.addDays(-1).toString(Qt::ISODate));
    period["start_sql"] = jsonString(sqlDateTime(start));
    period["end_sql"] = jsonString(sqlDateTime(end));
    period["compare_start_sql"] = jsonString(sqlDateTime(compareStart));
    period["compare_end_sql"] = jsonString(sqlDateTime(compareEnd));
    period["selected_label"] = jsonString(label);
    period["main_card_label"] = jsonString(label);

    json::object out;
    out["service_time"] = jsonString(est->serviceTime);
    out["period"] = std::move(period);
    // The first card follows the requested period; the other two end with the current business day
    // whatever was asked.
    out["cards"] = json::array{card("main", label, start, end),
                               card("last30", QStringLiteral("30 derniers jours"), today.first.addDays(-29), today.second),
                               card("last7", QStringLiteral("7 derniers jours"), today.first.addDays(-6), today.second)};
    out["platforms"] = holdsToday ? estimates.platforms : json::array();
    out["articles"] = holdsToday ? estimates.articles : json::array();
    out["orders"] = std::move(lines);
    reply->send(ok(std::move(out)));
}

// ---- Report breakdowns ------------------------------------------------------------------------

// The server's sales by rayon with their trends, the paid orders per day and two-hour slot, and the
// losses per day, for the business days asked. The grid draws the last n days (n the days asked,
// at least 7); days and losses run over 2n days, for the losses chart's two windows.
void breakdowns(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    // Refuses an unknown view first, then reads the days, groups the order lines by rayon in a
    // first pass, and fills the day-by-day arrays in a second one.
    if (request.queryValue(QStringLiteral("view")).trimmed() != QLatin1String("breakdowns"))
        return reply->send(invalid(QStringLiteral("Vue inconnue.")));
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    const auto today = businessDay(server.now(), est->serviceTime);
    QDate firstDay = today.first.date();
    QDate lastDay = firstDay;
    const std::optional<QDate> askedStart = queryDay(request, "start");
    const std::optional<QDate> askedEnd = queryDay(request, "end");
    // The difference must stay below 366, so the longest range is 366 days with both ends
    // included. A longer, reversed or partial range falls back to today; the limit also bounds the
    // daily loop below, which scans all the orders for each day.
    if (askedStart && askedEnd && *askedStart <= *askedEnd && askedStart->daysTo(*askedEnd) < 366) {
        firstDay = *askedStart;
        lastDay = *askedEnd;
    }
    const QTime dayTime = today.first.time();
    const qint64 periodDays = firstDay.daysTo(lastDay) + 1;
    const QDateTime start(firstDay, dayTime);
    const QDateTime end = QDateTime(lastDay, dayTime).addDays(1).addSecs(-1);
    const QDateTime previousStart = start.addDays(-periodDays);
    const QDateTime previousEnd = start.addSecs(-1);
    const QList<const StoredOrder *> orders = server.restaurant().ordersOf(session.entreprise);

    // Rayons: sales, quantities and shares of the period in three columns, against the period before.
    const QStringList columns{QStringLiteral("Total"), QStringLiteral("Caisse"), QStringLiteral("Livraison")};
    struct Figures {
        std::array<double, 3> sales{};
        std::array<double, 3> quantity{};
    };
    struct RayonRow {
        QString name;
        QString color;
        Figures now;
        Figures before;
    };
    std::map<int, RayonRow> rayons;
    std::array<double, 3> totalNow{};
    std::array<double, 3> totalBefore{};
    for (const StoredOrder *order : orders) {
        // The two windows meet without overlapping, so an order is in one at most. That is why
        // testing current alone is enough later to choose between the two sets of figures.
        const bool current = inPeriod(*order, start, end);
        const bool previous = inPeriod(*order, previousStart, previousEnd);
        if ((!current && !previous) || isCancelledStatus(statusOf(*order)))
            continue;
        const QString type = textOf(member(order->json, "type"));
        // Index 2 is delivery and 1 the till. Web orders count as delivery whatever their mode,
        // and an order of any type does when its mode is a delivery one. The indexes must match
        // the order of the column names.
        const size_t channel = type == QLatin1String("uber") || type == QLatin1String("deliveroo") || type == QLatin1String("web")
                                   || isDeliveryMode(textOf(member(order->json, "mode")))
                                   ? 2
                                   : 1;
        for (const json::value &line : arrayOf(member(order->json, "items"))) {
            const double quantity = doubleOf(member(line, "quantity")).value_or(1);
            const double total = quantity * doubleOf(member(line, "unit_price")).value_or(0);
            const Article *article = server.restaurant().article(session.entreprise, int(intOf(member(line, "article_id")).value_or(0)));
            // The same rule as in salesCards: the first rayon gets the whole line, and key 0
            // gathers the lines without a known article or rayon.
            const int rayonId = article && !article->rayonIds.isEmpty() ? article->rayonIds.first() : 0;
            RayonRow &row = rayons[rayonId];
            // The name is still empty on the first visit to a rayon, so the lookup normally runs
            // once per rayon and not once per line.
            if (row.name.isEmpty()) {
                row.name = QStringLiteral("Articles libres");
                row.color = QStringLiteral("second");
                for (const Rayon &known : server.restaurant().rayons()) {
                    if (known.id == rayonId && known.entreprise == session.entreprise) {
                        row.name = known.name;
                        row.color = known.color;
                    }
                }
            }
            Figures &figures = current ? row.now : row.before;
            std::array<double, 3> &totals = current ? totalNow : totalBefore;
            // Every line is added to the total column and to its own channel, so column 0 equals
            // the sum of the other two. Two pieces at 9.50 for delivery add 19 to columns 0 and 2
            // and leave column 1 alone.
            for (const size_t column : {size_t(0), channel}) {
                figures.sales[column] += total;
                figures.quantity[column] += quantity;
                totals[column] += total;
            }
        }
    }
    const auto cell = [](double value, double previous) {
        const auto [trendClass, trendPct] = trendOf(value, previous);
        json::object out;
        out["value"] = value;
        out["direction"] = trendClass;
        // A flat trend is sent as a bare "0", the other changes with a percent sign.
        out["change"] = jsonString(qstrcmp(trendClass, "flat") == 0 ? QStringLiteral("0") : QStringLiteral("%1 %").arg(trendPct));
        return out;
    };
    json::array rayonRows;
    for (const auto &[id, row] : rayons) {
        // A rayon that sold in the previous period alone is left out; its earlier sales still
        // count in totalBefore, and so in the previous shares of the others.
        if (row.now.sales[0] <= 0.0 && row.now.quantity[0] <= 0.0)
            continue;
        json::array sales, quantities, shares;
        for (size_t column = 0; column < 3; ++column) {
            sales.push_back(cell(roundMoney(row.now.sales[column]), roundMoney(row.before.sales[column])));
            quantities.push_back(cell(row.now.quantity[column], row.before.quantity[column]));
            // The base is the sum of the lines in the same column, so a column's shares add up to
            // 100 before rounding. An empty column gives 0 instead of a division by zero.
            const double share = totalNow[column] > 0 ? row.now.sales[column] * 100.0 / totalNow[column] : 0.0;
            const double sharePrevious = totalBefore[column] > 0 ? row.before.sales[column] * 100.0 / totalBefore[column] : 0.0;
            // Rounded to one decimal before the comparison, so 33.33 becomes 33.3 and a difference
            // too small to be seen counts as flat.
            shares.push_back(cell(std::round(share * 10) / 10, std::round(sharePrevious * 10) / 10));
        }
        json::object out;
        out["name"] = jsonString(row.name);
        out["color"] = jsonString(row.color);
        out["sales"] = std::move(sales);
        out["qty"] = std::move(quantities);
        out["share"] = std::move(shares);
        rayonRows.push_back(std::move(out));
    }

    // Activity and losses, day by day.
    const qint64 shown = std::max<qint64>(periodDays, 7);
    json::array days, slotNames, counts, losses;
    qint64 busiest = 0;
    for (int slot = 0; slot < 12; ++slot)
        slotNames.push_back(jsonString(QStringLiteral("%1h-%2h").arg(slot * 2, 2, 10, QLatin1Char('0')).arg(slot * 2 + 2, 2, 10, QLatin1Char('0'))));
    // Goes from the oldest day to the last one asked. With 7 days shown, back runs from 13 to 0,
    // so array indexes 0 to 6 hold the earlier window and 7 to 13 the one drawn. Days, counts and
    // losses each gain one entry per turn and stay aligned.
    for (qint64 back = 2 * shown - 1; back >= 0; --back) {
        const QDateTime from = QDateTime(lastDay.addDays(-back), dayTime);
        const QDateTime to = from.addDays(1).addSecs(-1);
        days.push_back(jsonString(from.date().toString(Qt::ISODate)));
        std::array<qint64, 12> paid{};
        double lost = 0.0;
        for (const StoredOrder *order : orders) {
            if (!inPeriod(*order, from, to))
                continue;
            // The clock hour chooses the slot: 19:45 gives 19 / 2 = 9, the "18h-20h" slot. Losses
            // are added outside this test, since they concern orders that need not be paid.
            if (intOf(member(order->json, "payment_status")).value_or(0) == 1)
                ++paid[size_t(order->createdAt.time().hour() / 2)];
            lost += unpaidOf(*order);
        }
        json::array perSlot;
        for (const qint64 count : paid) {
            perSlot.push_back(count);
            // The maximum takes in the drawn days alone, so a busy day in the earlier window does
            // not flatten the grid's scale.
            if (back < shown)
                busiest = std::max(busiest, count);
        }
        counts.push_back(std::move(perSlot));
        losses.push_back(roundMoney(lost));
    }
    json::object activity;
    activity["days"] = std::move(days);
    activity["slots"] = std::move(slotNames);
    activity["counts"] = std::move(counts);
    // Doubles as the index of the first drawn day, since exactly that many earlier days come
    // before it in the arrays.
    activity["grid_start"] = shown;
    activity["grid_max"] = busiest;
    activity["losses"] = std::move(losses);
    activity["loss_period_days"] = shown;

    json::array columnNames;
    for (const QString &column : columns)
        columnNames.push_back(jsonString(column));
    json::object payload;
    payload["columns"] = std::move(columnNames);
    payload["rayons"] = std::move(rayonRows);
    payload["activity"] = std::move(activity);
    json::object out;
    out["payload"] = std::move(payload);
    reply->send(ok(std::move(out)));
}

// ---- Delivery-platform stores -----------------------------------------------------------------

void virtualRestaurants(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    if (request.queryValue(QStringLiteral("action")).trimmed() != QLatin1String("list"))
        return reply->send(invalid(QStringLiteral("Action inconnue.")));
    const Establishment *est = callerEstablishment(server, session, reply);
    if (!est)
        return;
    json::array items;
    // The id is the store's position in the list, counted from 1 on each request, so it shifts if
    // the list changes order; the uuid comes from the store itself.
    int id = 0;
    for (const VirtualStore &store : est->virtualStores) {
        json::object item;
        item["id"] = ++id;
        item["uuid"] = jsonString(store.uuid);
        item["platform"] = jsonString(store.platform);
        item["name"] = jsonString(store.name);
        item["status_label"] = store.pausedMinutes > 0 ? "En pause" : "En ligne";
        // The action is the one the client can offer next, hence "play" for a paused store and
        // "pause" for one online.
        item["action"] = store.pausedMinutes > 0 ? "play" : "pause";
        items.push_back(std::move(item));
    }
    json::object out;
    out["items"] = std::move(items);
    reply->send(ok(std::move(out)));
}

} // namespace

// The handlers keep a reference to the server, so it must outlive the route table. Each one
// dereferences the call's session without a test and so depends on RouteAccess::Session; a route
// registered with another access level could not reuse this pattern unchanged.
void registerDashboardRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("GET", apiRoute("/dashboard.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { dashboard(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/dashboard_caisse.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { cashRegister(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/start_prompts.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { startPrompts(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/perte.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { losses(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/reports.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { breakdowns(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/virtual_restaurants.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { virtualRestaurants(server, *call.session, call.request, call.reply); });
}

} // namespace p4v::sandbox
