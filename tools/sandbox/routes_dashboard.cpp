// Dashboard routes of the mobile API: the home figures, the cash register and the losses.
#include <algorithm>
#include <cmath>
#include <map>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

QString frenchDay(const QDate &day)
{
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

QString countLabel(int count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count >= 2 ? plural : singular);
}

json::object miniCard(const char *key, const QString &label, double value)
{
    json::object card;
    card["key"] = key;
    card["label"] = jsonString(label);
    card["value"] = value;
    card["trend_class"] = "flat";
    card["trend_pct"] = "0";
    return card;
}

QString channelLabel(const QString &type)
{
    if (type == QLatin1String("uber"))
        return QStringLiteral("Uber Eats");
    if (type == QLatin1String("deliveroo"))
        return QStringLiteral("Deliveroo");
    return type;
}

void dashboard(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime moment = server.now();
    auto [start, end] = businessDay(moment, serviceTime);
    QString periodLabel = QStringLiteral("Aujourd’hui");
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql")) {
        std::tie(start, end) = *period;
        periodLabel = QStringLiteral("Du %1 au %2").arg(frenchDay(start.date()), frenchDay(end.date()));
    }
    const QList<const StoredOrder *> orders = server.restaurant().ordersOf(session.entreprise);

    double sales = 0.0;
    int counted = 0;
    double unpaid = 0.0;
    int unpaidCount = 0;
    int toAccept = 0;
    std::map<QString, std::pair<int, double>> byMethod;
    json::array marketplace;
    for (const StoredOrder *order : orders) {
        if (!inPeriod(*order, start, end))
            continue;
        const int status = statusOf(*order);
        if (!isCancelledStatus(status)) {
            sales += amountOf(*order);
            ++counted;
        }
        if (const double lost = unpaidOf(*order); lost > 0.0) {
            unpaid += lost;
            ++unpaidCount;
        }
        if (status == 8)
            ++toAccept;
        for (const json::value &line : arrayOf(member(order->json, "payment_lines"))) {
            auto &entry = byMethod[textOf(member(line, "label"))];
            const double amount = doubleOf(member(line, "amount")).value_or(0.0);
            entry.first += 1;
            entry.second += boolOf(member(line, "is_refund")).value_or(false) ? -amount : amount;
        }
        const QString type = textOf(member(order->json, "type"));
        if ((type == QLatin1String("uber") || type == QLatin1String("deliveroo")) && (status == 2 || status == 4)) {
            json::object card = order->json;
            card["type_label"] = jsonString(channelLabel(type));
            card["expires_at_ms"] = 0;
            marketplace.push_back(std::move(card));
        }
    }
    sales = roundMoney(sales);
    unpaid = roundMoney(unpaid);

    // Chart: daily sales over the month or the last 30 days, hourly today.
    const QString chartPeriod = [&] {
        const QString asked = request.queryValue(QStringLiteral("chart_period")).trimmed().toLower();
        return asked == QLatin1String("last30") || asked == QLatin1String("today") ? asked : QStringLiteral("month");
    }();
    json::array bars;
    double chartTotal = 0.0;
    double chartMax = 1.0;
    const QDateTime dayStart = businessDay(moment, serviceTime).first;
    auto salesBetween = [&](const QDateTime &from, const QDateTime &to) {
        double total = 0.0;
        for (const StoredOrder *order : orders)
            if (order->createdAt >= from && order->createdAt < to && !isCancelledStatus(statusOf(*order)))
                total += amountOf(*order);
        return roundMoney(total);
    };
    auto addBar = [&](int day, const QString &label, const QString &tick, double value, bool future) {
        json::object bar;
        bar["day"] = day;
        bar["value"] = value;
        bar["label"] = jsonString(label);
        bar["comparison_label"] = "";
        bar["is_future"] = future;
        bar["tick"] = jsonString(tick);
        bars.push_back(std::move(bar));
        chartTotal += value;
        chartMax = std::max(chartMax, value);
    };
    if (chartPeriod == QLatin1String("today")) {
        for (int hour = 0; hour < 24; ++hour) {
            const QDateTime from = dayStart.addSecs(3600 * hour);
            addBar(hour, from.toString(QStringLiteral("HH'h'")), hour % 3 == 0 ? from.toString(QStringLiteral("HH'h'")) : QString(),
                   salesBetween(from, from.addSecs(3600)), from > moment);
        }
    } else {
        const QDate today = dayStart.date();
        const QDate first = chartPeriod == QLatin1String("month") ? QDate(today.year(), today.month(), 1) : today.addDays(-29);
        const QDate last = chartPeriod == QLatin1String("month") ? first.addMonths(1).addDays(-1) : today;
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            const QDateTime from(day, dayStart.time());
            addBar(day.day(), frenchDay(day), (day.day() == 1 || day.day() % 5 == 0) ? QString::number(day.day()) : QString(),
                   salesBetween(from, from.addDays(1)), day > today);
        }
    }
    json::object chart;
    chart["total_value"] = roundMoney(chartTotal);
    chart["scale_max"] = std::ceil(chartMax);
    chart["rentabilite_base"] = 500.0;
    chart["bars"] = std::move(bars);
    chart["comparison_label"] = "";
    chart["period"] = jsonString(chartPeriod);

    json::object kpis;
    kpis["unpaid_amount"] = unpaid;
    kpis["unpaid_count"] = unpaidCount;
    const int rent = int(std::min(100.0, sales / 5.0));
    kpis["rent_score"] = rent;
    kpis["rent_bar"] = rent;
    kpis["rent_trend_class"] = "flat";
    kpis["rent_trend_pct"] = "0";
    const int loss = sales > 0.0 ? int(std::min(100.0, unpaid * 100.0 / sales)) : 0;
    kpis["loss_score"] = loss;
    kpis["loss_bar"] = loss;
    kpis["loss_trend_class"] = "flat";
    kpis["loss_trend_pct"] = "0";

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
    if (unpaidCount > 0) {
        json::object alert;
        alert["tone"] = "danger";
        alert["icon"] = "x-circle";
        alert["label"] = jsonString(countLabel(unpaidCount, QStringLiteral("commande non encaissée"), QStringLiteral("commandes non encaissées")));
        alert["amount"] = unpaid;
        alert["prefix"] = "-";
        lossAlerts.push_back(std::move(alert));
    }

    json::object modules;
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

    json::object hygiene;
    hygiene["enabled"] = false;
    hygiene["todo_count"] = 0;
    hygiene["todo_display"] = "0 tâche";
    hygiene["todo_level"] = "success";
    hygiene["overview"] = json::object();

    json::object reports;
    reports["has_losses"] = unpaid > 0.0;
    reports["losses"] = unpaid;
    reports["losses_trend_class"] = "flat";
    reports["losses_trend_pct"] = "0";

    json::object out;
    out["service_time"] = jsonString(serviceTime);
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
    out["has_loss_alerts"] = unpaidCount > 0;
    out["module_permissions"] = std::move(modules);
    out["checkout_scan_orders"] = false;
    out["mini_cards"] = json::array{miniCard("sales", QStringLiteral("Ventes"), sales), miniCard("losses", QStringLiteral("Pertes"), unpaid)};
    out["average_basket"] = miniCard("average_basket", QStringLiteral("Panier moyen"), counted > 0 ? roundMoney(sales / counted) : 0.0);
    out["reports"] = std::move(reports);
    out["hygiene"] = std::move(hygiene);
    addTimeClockDashboard(server, session.entreprise, out);
    out["caisse"] = std::move(caisse);
    out["payment_methods"] = std::move(methods);
    out["start_prompts"] = json::object{{"connect", false}, {"inventory", false}, {"lock", false}, {"settings", false}};
    reply->send(ok(std::move(out)));
}

void cashRegister(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    Establishment *est = server.restaurant().establishment(session.entreprise);
    if (!est)
        return reply->send(notFound(QStringLiteral("Établissement introuvable.")));
    const QString action = textOf(member(*body, "action")).toLower();
    QString message;
    if (action == QLatin1String("open")) {
        est->cashRegisterOpen = true;
        message = QStringLiteral("Caisse ouverte.");
    } else if (action == QLatin1String("close")) {
        est->cashRegisterOpen = false;
        message = QStringLiteral("Caisse fermée.");
    } else if (action == QLatin1String("print_x") || action == QLatin1String("print_z")) {
        return reply->send(envelope(501, "not_available", QStringLiteral("Impression indisponible dans le bac à sable.")));
    } else if (action != QLatin1String("state")) {
        return reply->send(invalid(QStringLiteral("Action caisse invalide.")));
    }
    json::object state;
    state["is_open"] = est->cashRegisterOpen ? 1 : 0;
    state["x_count"] = est->xCount;
    json::object out;
    if (!message.isEmpty())
        out["message"] = jsonString(message);
    out["state"] = std::move(state);
    reply->send(ok(std::move(out)));
}

void losses(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = server.restaurant().establishment(session.entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime moment = server.now();
    const auto today = businessDay(moment, serviceTime);
    QDate firstDay = today.first.date();
    QDate lastDay = firstDay;
    QString label = QStringLiteral("Aujourd’hui");
    const QDate askedStart = QDate::fromString(request.queryValue(QStringLiteral("start")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    const QDate askedEnd = QDate::fromString(request.queryValue(QStringLiteral("end")).trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (askedStart.isValid() && askedEnd.isValid() && askedStart <= askedEnd) {
        firstDay = askedStart;
        lastDay = askedEnd;
        if (firstDay != today.first.date() || lastDay != firstDay)
            label = QStringLiteral("Du %1 au %2").arg(frenchDay(firstDay), frenchDay(lastDay));
    }
    const QTime dayTime = today.first.time();
    const QDateTime start(firstDay, dayTime);
    const QDateTime end = QDateTime(lastDay, dayTime).addDays(1).addSecs(-1);
    const qint64 days = firstDay.daysTo(lastDay) + 1;
    const QDateTime compareEnd = start.addSecs(-1);
    const QDateTime compareStart = start.addDays(-days);

    const QList<const StoredOrder *> orders = server.restaurant().ordersOf(session.entreprise);
    auto lostBetween = [&](const QDateTime &from, const QDateTime &to) {
        double total = 0.0;
        for (const StoredOrder *order : orders)
            if (inPeriod(*order, from, to))
                total += unpaidOf(*order);
        return roundMoney(total);
    };
    json::array lines;
    for (const StoredOrder *order : orders) {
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
    auto card = [](const char *key, const QString &cardLabel, double amount) {
        json::object object;
        object["key"] = key;
        object["label"] = jsonString(cardLabel);
        object["amount"] = amount;
        object["trend_class"] = "vide";
        object["trend_pct"] = 0;
        return object;
    };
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
    out["service_time"] = jsonString(serviceTime);
    out["period"] = std::move(period);
    out["cards"] = json::array{card("main", label, lostBetween(start, end)),
                               card("last30", QStringLiteral("30 derniers jours"), lostBetween(today.first.addDays(-29), today.second)),
                               card("last7", QStringLiteral("7 derniers jours"), lostBetween(today.first.addDays(-6), today.second))};
    out["platforms"] = json::array();
    out["articles"] = json::array();
    out["orders"] = std::move(lines);
    reply->send(ok(std::move(out)));
}

} // namespace

void registerDashboardRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("GET", apiRoute("/dashboard.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { dashboard(server, *call.session, call.request, call.reply); });
    routes.add("POST", apiRoute("/dashboard_caisse.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { cashRegister(server, *call.session, call.request, call.reply); });
    routes.add("GET", apiRoute("/perte.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { losses(server, *call.session, call.request, call.reply); });
}

} // namespace p4v::sandbox
