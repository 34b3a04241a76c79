#include "sandbox/sandbox_server.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocket>

#include "sandbox/desktop_pages.h"

namespace p4v::sandbox {

namespace {

HttpResponse envelope(int status, const char *code, const QString &message)
{
    json::object body;
    body["ok"] = false;
    body["status"] = code;
    body["message"] = jsonString(message);
    return HttpResponse::json(toBytes(body), status);
}

HttpResponse ok(json::object body)
{
    json::object out;
    out["ok"] = true;
    for (auto &entry : body)
        if (entry.key() != "ok")
            out[entry.key()] = std::move(entry.value());
    return HttpResponse::json(toBytes(out));
}

HttpResponse unauthorized()
{
    return envelope(401, "unauthorized", QStringLiteral("Session expirée ou invalide. Reconnectez-vous."));
}

HttpResponse notFound(const QString &message)
{
    return envelope(404, "not_found", message);
}

HttpResponse invalid(const QString &message)
{
    return envelope(422, "invalid_request", message);
}

int statusOf(const StoredOrder &order)
{
    return int(intOf(member(order.json, "status_code")).value_or(0));
}

int preparationOf(const StoredOrder &order)
{
    return int(intOf(member(order.json, "status_preparation")).value_or(0));
}

double amountOf(const StoredOrder &order)
{
    return doubleOf(member(order.json, "amount")).value_or(0.0);
}

double paidOf(const StoredOrder &order)
{
    double paid = 0.0;
    for (const json::value &line : arrayOf(member(order.json, "payment_lines"))) {
        const double amount = doubleOf(member(line, "amount")).value_or(0.0);
        paid += boolOf(member(line, "is_refund")).value_or(false) ? -amount : amount;
    }
    return paid;
}

// Served, finished or delivered and not (fully) cashed: money the restaurant lost.
double unpaidOf(const StoredOrder &order)
{
    const int status = statusOf(order);
    if (status != 1 && status != 5 && status != 10)
        return 0.0;
    const int payment = int(intOf(member(order.json, "payment_status")).value_or(0));
    if (payment == 1)
        return 0.0;
    return std::max(0.0, roundMoney(amountOf(order) - (payment == 2 ? paidOf(order) : 0.0)));
}

bool inPeriod(const StoredOrder &order, const QDateTime &start, const QDateTime &end)
{
    return order.createdAt >= start && order.createdAt <= end;
}

QString frenchDay(const QDate &day)
{
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

QString countLabel(int count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count >= 2 ? plural : singular);
}

// Parses start_sql/end_sql; both or neither.
std::optional<std::pair<QDateTime, QDateTime>> requestedPeriod(const HttpRequest &request, const char *startKey, const char *endKey)
{
    const QString startText = request.queryValue(QLatin1String(startKey)).trimmed();
    const QString endText = request.queryValue(QLatin1String(endKey)).trimmed();
    if (startText.isEmpty() || endText.isEmpty())
        return std::nullopt;
    std::optional<QDateTime> start = parseSqlDateTime(startText);
    std::optional<QDateTime> end = parseSqlDateTime(endText);
    if (!start || !end || *end < *start)
        return std::nullopt;
    return std::pair{*start, *end};
}

json::object stat(double value)
{
    json::object object;
    object["value"] = value;
    object["trend_class"] = "vide";
    object["trend_pct"] = "0";
    return object;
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

} // namespace

SandboxServer::SandboxServer(QObject *parent) : QObject(parent)
{
    m_http.setHandler([this](const HttpRequest &request, std::shared_ptr<HttpReply> reply) { handle(request, std::move(reply)); });
    connect(&m_http, &HttpServer::webSocketConnected, this, &SandboxServer::acceptWebSocket);
    connect(&m_http, &HttpServer::requestAnswered, this, &SandboxServer::requestAnswered);
}

SandboxServer::~SandboxServer()
{
    m_http.close();
}

QString SandboxServer::defaultDataDir()
{
    return QStringLiteral(P4V_SANDBOX_DATA_DIR);
}

bool SandboxServer::loadFixtures(const QString &dir, QString *error)
{
    return m_restaurant.load(dir, error);
}

bool SandboxServer::listen(quint16 port, QString *error)
{
    if (m_http.listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = m_http.errorString();
    return false;
}

void SandboxServer::close()
{
    m_http.close();
}

quint16 SandboxServer::port() const
{
    return m_http.port();
}

QUrl SandboxServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl SandboxServer::apiBaseUrl() const
{
    return QUrl(baseUrl().toString() + QLatin1String(apiBasePath));
}

std::optional<json::object> SandboxServer::injectOrder(const json::object &description, QString *error)
{
    json::object source = description;
    if (!source.contains("status_code"))
        source["status_code"] = 2; // a new order goes straight to the kitchen, as accepted platform orders do
    StoredOrder *order = m_restaurant.addOrder(source, now(), error);
    if (!order)
        return std::nullopt;
    m_events.publishOrdersChanged(order->entreprise, order->id, QStringLiteral("created"));
    return order->json;
}

std::optional<json::object> SandboxServer::changeOrderState(int orderId, int status, int statusPreparation, QString *error)
{
    StoredOrder *order = m_restaurant.orderAnywhere(orderId);
    if (!order) {
        if (error)
            *error = QStringLiteral("Commande introuvable.");
        return std::nullopt;
    }
    if (!m_restaurant.setOrderState(*order, status, statusPreparation, now(), error))
        return std::nullopt;
    m_events.publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    return order->json;
}

bool SandboxServer::reloadFixtures(QString *error)
{
    if (!m_restaurant.load(m_restaurant.dataDir(), error))
        return false;
    for (const Establishment &est : m_restaurant.establishments())
        m_events.publishOrdersChanged(est.id, 0, QStringLiteral("reload"));
    return true;
}

void SandboxServer::handle(const HttpRequest &request, Reply reply)
{
    const QString api = QLatin1String(apiBasePath);
    if (request.path.startsWith(api + QLatin1Char('/'))) {
        handleApi(request.path.mid(api.size()), request, reply);
        return;
    }
    if (std::optional<HttpResponse> page = desktopPage(request)) {
        reply->send(*page);
        return;
    }
    if (request.path == QLatin1String("/__sandbox") || request.path.startsWith(QLatin1String("/__sandbox/"))) {
        handleControl(request.path.mid(int(qstrlen("/__sandbox"))), request, reply);
        return;
    }
    reply->send(notFound(QStringLiteral("Adresse inconnue du bac à sable.")));
}

const Session *SandboxServer::authenticate(const HttpRequest &request, bool allowQueryToken, const Reply &reply)
{
    QByteArray token;
    bool mismatch = false;
    auto take = [&](const QByteArray &candidate) {
        if (candidate.isEmpty())
            return;
        if (!token.isEmpty() && token != candidate)
            mismatch = true;
        token = candidate;
    };
    const QByteArray authorization = request.header("authorization").trimmed();
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith("Bearer ")) {
            reply->send(unauthorized());
            return nullptr;
        }
        take(authorization.mid(7).trimmed());
    }
    take(request.header("x-mobile-token").trimmed());
    if (allowQueryToken)
        take(request.queryValue(QStringLiteral("token")).trimmed().toUtf8());
    const Session *session = token.isEmpty() || mismatch ? nullptr : m_restaurant.session(token);
    if (!session)
        reply->send(unauthorized());
    return session;
}

std::optional<json::object> SandboxServer::jsonBody(const HttpRequest &request, const Reply &reply)
{
    if (request.body.trimmed().isEmpty())
        return json::object{};
    std::optional<json::value> value = parseJson(request.body);
    if (!value || !value->is_object()) {
        reply->send(envelope(400, "bad_request", QStringLiteral("Requête invalide : un objet JSON est attendu.")));
        return std::nullopt;
    }
    return std::move(value->get_object());
}

void SandboxServer::handleApi(const QString &route, const HttpRequest &request, const Reply &reply)
{
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    auto wrongMethod = [&] { reply->send(envelope(405, "method_not_allowed", QStringLiteral("Méthode non autorisée."))); };

    // Routes without a session.
    if (route == QLatin1String("/login.php")) {
        post ? login(request, reply) : wrongMethod();
        return;
    }
    if (route == QLatin1String("/app_config.php")) {
        if (!get)
            return wrongMethod();
        json::object body;
        body["show_registration_and_subscription"] = false;
        reply->send(ok(std::move(body)));
        return;
    }
    if (route == QLatin1String("/forgot.php")) {
        if (!post)
            return wrongMethod();
        const std::optional<json::object> body = jsonBody(request, reply);
        if (!body)
            return;
        if (!textOf(member(*body, "email")).contains(QLatin1Char('@')))
            return reply->send(invalid(QStringLiteral("Email invalide.")));
        reply->send(ok({})); // the sandbox sends no e-mail; the client shows its own confirmation
        return;
    }

    static const QStringList known{
        QStringLiteral("/session.php"), QStringLiteral("/logout.php"), QStringLiteral("/unlock.php"),
        QStringLiteral("/multi_restaurant.php"), QStringLiteral("/start_prompts.php"), QStringLiteral("/orders_events.php"),
        QStringLiteral("/orders.php"), QStringLiteral("/order.php"), QStringLiteral("/prepare.php"), QStringLiteral("/livraison.php"),
        QStringLiteral("/order_status.php"), QStringLiteral("/dashboard.php"), QStringLiteral("/dashboard_caisse.php"),
        QStringLiteral("/perte.php")};
    if (!known.contains(route)) {
        reply->send(notFound(QStringLiteral("Route inconnue du bac à sable : %1").arg(route)));
        return;
    }

    const Session *found = authenticate(request, route == QLatin1String("/orders_events.php"), reply);
    if (!found)
        return;
    const Session session = *found; // handlers may open or revoke sessions

    if (route == QLatin1String("/session.php")) {
        if (!get)
            return wrongMethod();
        reply->send(ok(m_restaurant.sessionPayload(session)));
    } else if (route == QLatin1String("/logout.php")) {
        if (!post)
            return wrongMethod();
        m_restaurant.revokeSession(session.token);
        reply->send(ok({}));
    } else if (route == QLatin1String("/unlock.php")) {
        post ? unlock(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/multi_restaurant.php")) {
        (get || post) ? multiRestaurant(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/start_prompts.php")) {
        if (!post)
            return wrongMethod();
        const std::optional<json::object> body = jsonBody(request, reply);
        if (!body)
            return;
        if (textOf(member(*body, "key")).isEmpty())
            return reply->send(invalid(QStringLiteral("Alerte invalide.")));
        json::object prompts{{"connect", false}, {"inventory", false}, {"lock", false}, {"settings", false}};
        json::object out;
        out["start_prompts"] = std::move(prompts);
        reply->send(ok(std::move(out)));
    } else if (route == QLatin1String("/orders_events.php")) {
        if (!get)
            return wrongMethod();
        bool numeric = false;
        int timeout = request.queryValue(QStringLiteral("timeout")).trimmed().toInt(&numeric);
        if (!numeric)
            timeout = 25;
        m_events.waitForEvent(session.entreprise, request.queryValue(QStringLiteral("cursor")), timeout, reply);
    } else if (route == QLatin1String("/orders.php")) {
        get ? ordersList(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/order.php")) {
        get ? oneOrder(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/prepare.php")) {
        get ? preparationList(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/livraison.php")) {
        get ? deliveryList(session, reply) : wrongMethod();
    } else if (route == QLatin1String("/order_status.php")) {
        post ? orderStatus(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/dashboard.php")) {
        get ? dashboard(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/dashboard_caisse.php")) {
        post ? cashRegister(session, request, reply) : wrongMethod();
    } else if (route == QLatin1String("/perte.php")) {
        get ? losses(session, request, reply) : wrongMethod();
    }
}

void SandboxServer::login(const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString email = textOf(member(*body, "email"));
    const json::value *passwordValue = member(*body, "password");
    const QString password = passwordValue && passwordValue->is_string() ? qText(passwordValue->get_string()) : QString();
    if (email.isEmpty() || password.isEmpty())
        return reply->send(invalid(QStringLiteral("Email et mot de passe obligatoires.")));
    const User *user = m_restaurant.userByEmail(email);
    if (!user || !user->password.matches(password))
        return reply->send(envelope(401, "invalid_credentials", QStringLiteral("Email ou mot de passe incorrect.")));
    const Session &session = m_restaurant.openSession(*user, user->establishments.first());
    reply->send(ok(m_restaurant.sessionPayload(session)));
}

void SandboxServer::unlock(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString code = textOf(member(*body, "code"));
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch())
        return reply->send(invalid(QStringLiteral("Code invalide (6 chiffres).")));
    if (const User *current = m_restaurant.user(session.userId); current && current->unlockCode.matches(code)) {
        json::object out;
        out["switched"] = false;
        reply->send(ok(std::move(out)));
        return;
    }
    for (const User *other : m_restaurant.usersOf(session.entreprise)) {
        if (other->id == session.userId || !other->unlockCode.matches(code))
            continue;
        // The device changes hands: the previous user's token ends here.
        m_restaurant.revokeSession(session.token);
        json::object payload = m_restaurant.sessionPayload(m_restaurant.openSession(*other, session.entreprise));
        payload["switched"] = true;
        reply->send(ok(std::move(payload)));
        return;
    }
    reply->send(envelope(422, "invalid_code", QStringLiteral("Code incorrect.")));
}

void SandboxServer::multiRestaurant(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const User *user = m_restaurant.user(session.userId);
    if (!user)
        return reply->send(unauthorized());
    if (request.method == "GET") {
        json::array list;
        for (const int id : user->establishments) {
            const Establishment *est = m_restaurant.establishment(id);
            if (!est)
                continue;
            json::object entry;
            entry["id"] = est->id;
            entry["name"] = jsonString(est->name);
            entry["address"] = jsonString(est->address);
            entry["logo_url"] = jsonString(est->logoUrl);
            entry["ready"] = est->ready;
            entry["current"] = est->id == session.entreprise;
            list.push_back(std::move(entry));
        }
        json::object out;
        out["can_add"] = user->role == QLatin1String("1");
        out["verification_required"] = false;
        out["establishments"] = std::move(list);
        reply->send(ok(std::move(out)));
        return;
    }
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString action = textOf(member(*body, "action")).toLower();
    if (action == QLatin1String("switch")) {
        const int target = int(intOf(member(*body, "entreprise")).value_or(0));
        if (!m_restaurant.establishment(target))
            return reply->send(notFound(QStringLiteral("Établissement introuvable.")));
        if (!user->establishments.contains(target))
            return reply->send(envelope(403, "forbidden", QStringLiteral("Vous n’avez pas accès à cet établissement.")));
        reply->send(ok(m_restaurant.sessionPayload(m_restaurant.openSession(*user, target))));
    } else if (action == QLatin1String("generate")) {
        static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QString code;
        for (int i = 0; i < 8; ++i)
            code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
        json::object out;
        out["code"] = jsonString(code);
        out["email"] = jsonString(user->email);
        reply->send(ok(std::move(out)));
    } else if (action == QLatin1String("send_verification") || action == QLatin1String("verify_email")) {
        json::object out;
        out["message"] = "Adresse vérifiée (bac à sable).";
        reply->send(ok(std::move(out)));
    } else {
        reply->send(invalid(QStringLiteral("Action inconnue.")));
    }
}

json::object SandboxServer::listReply(int entreprise, const QList<const StoredOrder *> &orders, const QDateTime &start,
                                      const QDateTime &end) const
{
    const Establishment *est = m_restaurant.establishment(entreprise);
    json::array list;
    for (const StoredOrder *order : orders)
        list.push_back(order->json);
    json::object out;
    out["orders"] = std::move(list);
    out["start_sql"] = jsonString(sqlDateTime(start));
    out["end_sql"] = jsonString(sqlDateTime(end));
    out["dbt_service"] = jsonString(est ? est->serviceTime : QStringLiteral("04:00:00"));
    out["prep_normal_seconds"] = est ? est->prepNormalSeconds : 400;
    out["prep_late_seconds"] = est ? est->prepLateSeconds : 500;
    return out;
}

void SandboxServer::ordersList(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = m_restaurant.establishment(session.entreprise);
    bool numeric = false;
    int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
    limit = numeric ? std::clamp(limit, 1, 500) : 50;
    const int offset = std::max(0, request.queryValue(QStringLiteral("offset")).toInt());
    auto [start, end] = businessDay(now(), est ? est->serviceTime : QString());
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql"))
        std::tie(start, end) = *period;

    QList<const StoredOrder *> inWindow;
    double sales = 0.0;
    int inPreparation = 0;
    int cancelled = 0;
    for (const StoredOrder *order : m_restaurant.ordersOf(session.entreprise)) {
        if (!inPeriod(*order, start, end))
            continue;
        inWindow.append(order);
        const int status = statusOf(*order);
        if (isCancelledStatus(status))
            ++cancelled;
        else
            sales += amountOf(*order);
        if (status == 2)
            ++inPreparation;
    }
    json::object out = listReply(session.entreprise, inWindow.mid(offset, limit), start, end);
    json::object stats;
    stats["sales"] = stat(roundMoney(sales));
    stats["orders"] = stat(inWindow.size());
    stats["preparation"] = stat(inPreparation);
    stats["cancellation"] = stat(cancelled);
    out["stats"] = std::move(stats);
    out["total"] = inWindow.size();
    reply->send(ok(std::move(out)));
}

void SandboxServer::oneOrder(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const QString uuid = request.queryValue(QStringLiteral("uuid")).trimmed();
    StoredOrder *order = uuid.isEmpty() ? m_restaurant.order(session.entreprise, request.queryValue(QStringLiteral("id")).toInt())
                                        : m_restaurant.orderByUuid(session.entreprise, uuid);
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    json::object full = order->json;
    full["catalog_rayons"] = m_restaurant.catalogRayonsJson(session.entreprise);
    full["catalog_products"] = m_restaurant.catalogProductsJson(session.entreprise);
    json::object out;
    out["order"] = std::move(full);
    reply->send(ok(std::move(out)));
}

void SandboxServer::preparationList(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = m_restaurant.establishment(session.entreprise);
    const auto [start, end] = businessDay(now(), est ? est->serviceTime : QString());
    QList<const StoredOrder *> kitchen;
    for (const StoredOrder *order : m_restaurant.ordersOf(session.entreprise))
        if (preparationOf(*order) == 1) // cancelled ones stay until the cook clears them
            kitchen.prepend(order);     // oldest first, as the kitchen works
    bool numeric = false;
    const int limit = request.queryValue(QStringLiteral("limit")).toInt(&numeric);
    kitchen = kitchen.mid(0, numeric ? std::clamp(limit, 1, 500) : 200);

    json::object out = listReply(session.entreprise, kitchen, start, end);
    json::array &orders = out["orders"].as_array();
    for (json::value &value : orders) {
        json::object &order = value.as_object();
        json::array lineIds;
        for (const json::value &item : arrayOf(member(order, "items")))
            lineIds.push_back(intOf(member(item, "product_id")).value_or(0));
        order["preparation_line_ids"] = std::move(lineIds);
        order["preparation_changes"] = json::array();
    }
    out["preparation_zone_id"] = std::max(0, request.queryValue(QStringLiteral("preparation_zone_id")).toInt());
    reply->send(ok(std::move(out)));
}

void SandboxServer::deliveryList(const Session &session, const Reply &reply)
{
    const Establishment *est = m_restaurant.establishment(session.entreprise);
    const auto [start, end] = businessDay(now(), est ? est->serviceTime : QString());
    QList<const StoredOrder *> deliveries;
    for (const StoredOrder *order : m_restaurant.ordersOf(session.entreprise)) {
        const int status = statusOf(*order);
        const bool open = !isCancelledStatus(status) && status != 1 && status != 5 && status != 10;
        if (open && isDeliveryMode(textOf(member(order->json, "mode"))))
            deliveries.prepend(order);
    }
    reply->send(ok(listReply(session.entreprise, deliveries.mid(0, 200), start, end)));
}

void SandboxServer::orderStatus(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    StoredOrder *order = m_restaurant.order(session.entreprise, int(intOf(member(*body, "order_id")).value_or(0)));
    if (!order)
        return reply->send(notFound(QStringLiteral("Commande introuvable.")));
    int status = -1;
    int preparation = -1;
    if (boolOf(member(*body, "preparation_only")).value_or(false)) {
        preparation = int(intOf(member(*body, "status_preparation")).value_or(2));
        if (preparation < 0 || preparation > 2)
            return reply->send(invalid(QStringLiteral("État de préparation invalide.")));
    } else {
        const std::optional<qint64> wanted = intOf(member(*body, "status"));
        if (!wanted || *wanted < 0 || *wanted > 10)
            return reply->send(invalid(QStringLiteral("Statut invalide.")));
        status = int(*wanted);
    }
    QString error;
    if (!m_restaurant.setOrderState(*order, status, preparation, now(), &error))
        return reply->send(invalid(error));
    m_events.publishOrdersChanged(order->entreprise, order->id, QStringLiteral("status"));
    json::object out;
    out["order"] = order->json;
    out["print_on_preparation"] = false;
    reply->send(ok(std::move(out)));
}

void SandboxServer::dashboard(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = m_restaurant.establishment(session.entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime moment = now();
    auto [start, end] = businessDay(moment, serviceTime);
    QString periodLabel = QStringLiteral("Aujourd’hui");
    if (const auto period = requestedPeriod(request, "start_sql", "end_sql")) {
        std::tie(start, end) = *period;
        periodLabel = QStringLiteral("Du %1 au %2").arg(frenchDay(start.date()), frenchDay(end.date()));
    }
    const QList<const StoredOrder *> orders = m_restaurant.ordersOf(session.entreprise);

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
    if (const User *user = m_restaurant.user(session.userId))
        for (const auto &entry : m_restaurant.permissionsOf(*user))
            if (entry.key().starts_with("module_"))
                modules[entry.key()] = entry.value();

    json::array clockUsers;
    for (const User *user : m_restaurant.usersOf(session.entreprise)) {
        json::object entry;
        entry["id"] = user->id;
        entry["name"] = jsonString((user->firstName + QLatin1Char(' ') + user->lastName).trimmed());
        entry["initials"] = jsonString((user->firstName.left(1) + user->lastName.left(1)).toUpper());
        entry["image_url"] = jsonString(user->avatarUrl);
        entry["running"] = false;
        entry["worked_today"] = false;
        entry["no_work_today"] = true;
        entry["start_hm"] = "";
        entry["last_end_hm"] = "";
        entry["worked_seconds"] = 0;
        clockUsers.push_back(std::move(entry));
    }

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
    out["pointage_qr_available"] = false;
    out["checkout_scan_orders"] = false;
    out["mini_cards"] = json::array{miniCard("sales", QStringLiteral("Ventes"), sales), miniCard("losses", QStringLiteral("Pertes"), unpaid)};
    out["average_basket"] = miniCard("average_basket", QStringLiteral("Panier moyen"), counted > 0 ? roundMoney(sales / counted) : 0.0);
    out["reports"] = std::move(reports);
    out["hygiene"] = std::move(hygiene);
    out["pointage_users"] = std::move(clockUsers);
    out["caisse"] = std::move(caisse);
    out["payment_methods"] = std::move(methods);
    out["start_prompts"] = json::object{{"connect", false}, {"inventory", false}, {"lock", false}, {"settings", false}};
    reply->send(ok(std::move(out)));
}

void SandboxServer::cashRegister(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    Establishment *est = m_restaurant.establishment(session.entreprise);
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

void SandboxServer::losses(const Session &session, const HttpRequest &request, const Reply &reply)
{
    const Establishment *est = m_restaurant.establishment(session.entreprise);
    const QString serviceTime = est ? est->serviceTime : QStringLiteral("04:00:00");
    const QDateTime moment = now();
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

    const QList<const StoredOrder *> orders = m_restaurant.ordersOf(session.entreprise);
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

void SandboxServer::handleControl(const QString &route, const HttpRequest &request, const Reply &reply)
{
    const bool post = request.method == "POST";
    if ((route.isEmpty() || route == QLatin1String("/") || route == QLatin1String("/state")) && request.method == "GET") {
        json::array establishments;
        for (const Establishment &est : m_restaurant.establishments()) {
            json::object entry;
            entry["id"] = est.id;
            entry["name"] = jsonString(est.name);
            entry["cursor"] = jsonString(m_events.cursor(est.id));
            entry["orders"] = m_restaurant.ordersOf(est.id).size();
            entry["waiting_polls"] = m_events.waiterCount(est.id);
            entry["websockets"] = m_events.listenerCount(est.id);
            establishments.push_back(std::move(entry));
        }
        json::object out;
        out["api_base_url"] = jsonString(apiBaseUrl().toString());
        out["data_dir"] = jsonString(m_restaurant.dataDir());
        out["establishments"] = std::move(establishments);
        reply->send(ok(std::move(out)));
        return;
    }
    if (route == QLatin1String("/orders") && post) {
        const std::optional<json::object> body = jsonBody(request, reply);
        if (!body)
            return;
        QString error;
        std::optional<json::object> order = injectOrder(*body, &error);
        if (!order)
            return reply->send(invalid(error));
        json::object out;
        out["order"] = std::move(*order);
        reply->send(ok(std::move(out)));
        return;
    }
    if (route == QLatin1String("/orders/state") && post) {
        const std::optional<json::object> body = jsonBody(request, reply);
        if (!body)
            return;
        const std::optional<qint64> status = intOf(member(*body, "status"));
        const std::optional<qint64> preparation = intOf(member(*body, "status_preparation"));
        if (!status && !preparation)
            return reply->send(invalid(QStringLiteral("Indiquez \"status\" et/ou \"status_preparation\".")));
        if ((status && (*status < 0 || *status > 10)) || (preparation && (*preparation < 0 || *preparation > 2)))
            return reply->send(invalid(QStringLiteral("Statut invalide.")));
        QString error;
        std::optional<json::object> order = changeOrderState(int(intOf(member(*body, "order_id")).value_or(0)),
                                                             int(status.value_or(-1)), int(preparation.value_or(-1)), &error);
        if (!order)
            return reply->send(error == QLatin1String("Commande introuvable.") ? notFound(error) : invalid(error));
        json::object out;
        out["order"] = std::move(*order);
        reply->send(ok(std::move(out)));
        return;
    }
    if (route == QLatin1String("/reload") && post) {
        QString error;
        if (!reloadFixtures(&error))
            return reply->send(envelope(500, "fixtures_invalid", error));
        reply->send(ok({}));
        return;
    }
    reply->send(notFound(QStringLiteral("Commande de contrôle inconnue.")));
}

void SandboxServer::acceptWebSocket(QWebSocket *socket)
{
    const QUrl url = socket->requestUrl();
    const QUrlQuery query(url);
    bool numeric = false;
    const int entreprise = query.queryItemValue(QStringLiteral("entreprise")).toInt(&numeric);
    if (url.path() != QLatin1String("/ws/orders") || !numeric || !m_restaurant.establishment(entreprise)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown channel"));
        return;
    }
    m_events.addListener(socket, entreprise);
}

} // namespace p4v::sandbox
