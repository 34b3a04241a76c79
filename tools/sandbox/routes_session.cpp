// Sign-in, session and establishment routes of the mobile API.
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>

#include "sandbox/route_helpers.h"
#include "sandbox/routes.h"
#include "sandbox/sandbox_server.h"

namespace p4v::sandbox {

namespace {

// Answers 400-style refusals first, then one 401 for both an unknown email and a wrong password,
// so the reply does not tell which of the two failed.
void login(SandboxServer &server, const HttpRequest &request, const Reply &reply)
{
    // When jsonBody returns nothing it has already sent the refusal through reply, so the caller
    // just leaves; the other handlers rely on the same rule.
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString email = textOf(member(*body, "email"));
    const json::value *passwordValue = member(*body, "password");
    // The password is taken as sent, without textOf, and must be a JSON string: a number such as
    // 1234 counts as missing.
    const QString password = passwordValue && passwordValue->is_string() ? qText(passwordValue->get_string()) : QString();
    if (email.isEmpty() || password.isEmpty())
        return reply->send(invalid(QStringLiteral("Email et mot de passe obligatoires.")));
    const User *user = server.restaurant().userByEmail(email);
    if (!user || !user->password.matches(password))
        return reply->send(envelope(401, "invalid_credentials", QStringLiteral("Email ou mot de passe incorrect.")));
    // The session starts on the first establishment of the user's list; moving to another goes
    // through the "switch" action of multiRestaurant.
    const Session &session = server.restaurant().openSession(*user, user->establishments.first());
    reply->send(ok(server.restaurant().sessionPayload(session)));
}

// Tries the code on the session's own user, then on the colleagues of the same establishment. A
// code that fits nobody revokes nothing, so the session stays usable for another try.
void unlock(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString code = textOf(member(*body, "code"));
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    if (!sixDigits.match(code).hasMatch())
        return reply->send(invalid(QStringLiteral("Code invalide (6 chiffres).")));
    // The own code comes first: when it fits, the session and its token stay as they are, and the
    // answer holds no session payload, just switched = false.
    if (const User *current = server.restaurant().user(session.userId); current && current->unlockCode.matches(code)) {
        json::object out;
        out["switched"] = false;
        reply->send(ok(std::move(out)));
        return;
    }
    // If two colleagues had the same code, the first in the order of usersOf would win, since the
    // loop ends at the first match.
    for (const User *other : server.restaurant().usersOf(session.entreprise)) {
        if (other->id == session.userId || !other->unlockCode.matches(code))
            continue;
        // The device changes hands: the previous user's token ends here.
        server.restaurant().revokeSession(session.token);
        // The colleague gets a session on the establishment where the device already is, not on
        // the first of their own list as login does.
        json::object payload = server.restaurant().sessionPayload(server.restaurant().openSession(*other, session.entreprise));
        payload["switched"] = true;
        reply->send(ok(std::move(payload)));
        return;
    }
    reply->send(envelope(422, "invalid_code", QStringLiteral("Code incorrect.")));
}

// The code the sandbox accepts for the e-mail confirmation.
constexpr QLatin1String kVerificationCode("123456");

// The order count is a double like the amounts, so that metric() can take any of the figures.
struct DayFigures {
    double orders = 0;
    double revenue = 0;
    double losses = 0;
};

// Sums the orders of the business day that contains moment. The bounds come from the
// establishment's serviceTime, so two establishments can count the same order time on different
// days.
DayFigures figuresOf(SandboxServer &server, const Establishment &est, const QDateTime &moment)
{
    const auto [start, end] = businessDay(moment, est.serviceTime);
    DayFigures figures;
    for (const StoredOrder *order : server.restaurant().ordersOf(est.id)) {
        if (!inPeriod(*order, start, end))
            continue;
        figures.orders += 1;
        figures.revenue += amountOf(*order);
        figures.losses += unpaidOf(*order);
    }
    return figures;
}

// Today's figure against yesterday's, as the summary sends it.
json::object metric(const char *key, const QString &label, const char *format, double today, double yesterday)
{
    json::object out;
    out["key"] = key;
    out["label"] = jsonString(label);
    out["value"] = today;
    out["format"] = format;
    QString trendClass = QStringLiteral("flat");
    long long pct = 0;
    // Example: 150 today against 200 yesterday gives -50 / 200 * 100 = -25, sent as "down" and
    // "25". Dividing by the absolute value keeps the sign right when yesterday's figure is
    // negative.
    if (yesterday != 0) {
        pct = std::llround((today - yesterday) / std::abs(yesterday) * 100);
    } else if (today != 0) {
        // No percentage exists against zero, so a start from nothing is shown as 100; zero on both
        // days stays at 0 and "flat".
        pct = 100;
    }
    // The class follows the rounded percentage: 200.5 against 200 is 0.25 %, which rounds to 0 and
    // stays "flat".
    if (pct > 0)
        trendClass = QStringLiteral("up");
    else if (pct < 0)
        trendClass = QStringLiteral("down");
    out["trend_class"] = jsonString(trendClass);
    // The sign is dropped here because trend_class already carries the direction.
    out["trend_pct"] = jsonString(QString::number(std::llabs(pct)));
    return out;
}

// Computes each day's figures once and builds four metrics from them; the average basket is
// derived from the other two figures.
json::array summaryMetrics(SandboxServer &server, const Establishment &est)
{
    const DayFigures today = figuresOf(server, est, server.now());
    const DayFigures yesterday = figuresOf(server, est, server.now().addDays(-1));
    // A day without orders has a basket of 0 instead of a division by zero; 4 orders for 50 give
    // 12.5.
    const auto basket = [](const DayFigures &day) { return day.orders > 0 ? day.revenue / day.orders : 0.0; };
    json::array metrics;
    metrics.push_back(metric("orders", QStringLiteral("Commandes"), "count", today.orders, yesterday.orders));
    metrics.push_back(metric("revenue", QStringLiteral("Chiffre d’affaires"), "money", today.revenue, yesterday.revenue));
    metrics.push_back(metric("average_basket", QStringLiteral("Panier moyen"), "money", basket(today), basket(yesterday)));
    metrics.push_back(metric("losses", QStringLiteral("Pertes"), "money", today.losses, yesterday.losses));
    return metrics;
}

// A GET lists the user's establishments; a POST runs the action named in the body. The user is
// looked up again from the session, because the role and the establishment list are read from it
// in both cases.
void multiRestaurant(SandboxServer &server, const Session &session, const HttpRequest &request, const Reply &reply)
{
    const User *user = server.restaurant().user(session.userId);
    if (!user)
        return reply->send(unauthorized());
    if (request.method == "GET") {
        const bool summary = request.queryValue(QStringLiteral("view")) == QLatin1String("summary");
        // While the e-mail confirmation is pending, the summary view gets an empty list along with
        // verification_required = true. The plain list is not held back.
        const bool hidden = summary && server.verificationRequired();
        json::array list;
        for (const int id : hidden ? QList<int>() : user->establishments) {
            const Establishment *est = server.restaurant().establishment(id);
            // An id of the user's list that matches no establishment is left out of the answer,
            // without an error.
            if (!est)
                continue;
            json::object entry;
            entry["id"] = est->id;
            entry["name"] = jsonString(est->name);
            entry["address"] = jsonString(est->address);
            entry["logo_url"] = jsonString(est->logoUrl);
            entry["ready"] = est->ready;
            entry["current"] = est->id == session.entreprise;
            if (summary) {
                entry["realtime"] = est->ready;
                entry["caisse_open"] = est->cashRegisterOpen;
                // Metrics go through the establishment's orders twice, once per day, so they are
                // computed for the summary view alone.
                entry["metrics"] = summaryMetrics(server, *est);
            }
            list.push_back(std::move(entry));
        }
        json::object out;
        out["can_add"] = user->role == QLatin1String("1");
        out["verification_required"] = server.verificationRequired();
        out["establishments"] = std::move(list);
        reply->send(ok(std::move(out)));
        return;
    }
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    const QString action = textOf(member(*body, "action")).toLower();
    if (action == QLatin1String("switch")) {
        // A missing or unreadable id becomes 0 and then goes through the same lookup as a sent
        // one.
        const int target = int(intOf(member(*body, "entreprise")).value_or(0));
        // Existence is checked before access: an unknown id gets 404, a known one outside the
        // user's list gets 403.
        if (!server.restaurant().establishment(target))
            return reply->send(notFound(QStringLiteral("Établissement introuvable.")));
        if (!user->establishments.contains(target))
            return reply->send(envelope(403, "forbidden", QStringLiteral("Vous n’avez pas accès à cet établissement.")));
        // The switch opens another session on the target and answers with its payload, in the same
        // form as login, so the client must go on with that one.
        reply->send(ok(server.restaurant().sessionPayload(server.restaurant().openSession(*user, target))));
    } else if (action == QLatin1String("generate")) {
        // I, O, 0 and 1 are absent, as they are easily confused when read aloud or copied.
        static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
        QString code;
        // sizeof counts the closing NUL, hence the - 1: bounded(32) gives indexes 0 to 31, the
        // last being '9'.
        for (int i = 0; i < 8; ++i)
            code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
        json::object out;
        out["code"] = jsonString(code);
        out["email"] = jsonString(user->email);
        reply->send(ok(std::move(out)));
    } else if (action == QLatin1String("send_verification")) {
        json::object out;
        // No message is sent, so the answer itself tells the tester which code to type.
        out["message"] = jsonString(QString::fromUtf16(u"Code envoyé (bac à sable : ") + kVerificationCode + QLatin1Char(')'));
        reply->send(ok(std::move(out)));
    } else if (action == QLatin1String("verify_email")) {
        if (textOf(member(*body, "code")) != kVerificationCode)
            return reply->send(envelope(422, "invalid_code", QStringLiteral("Code incorrect ou expiré.")));
        // The flag belongs to the server, not to the user or session: one confirmation opens the
        // summary view for all sessions.
        server.setVerificationRequired(false);
        json::object out;
        out["message"] = jsonString(QString::fromUtf16(u"Adresse vérifiée."));
        reply->send(ok(std::move(out)));
    } else {
        reply->send(invalid(QStringLiteral("Action inconnue.")));
    }
}

// Checks no more than the presence of an '@' and looks up no account, so a known and an unknown
// address get the same answer.
void forgot(const HttpRequest &request, const Reply &reply)
{
    const std::optional<json::object> body = jsonBody(request, reply);
    if (!body)
        return;
    if (!textOf(member(*body, "email")).contains(QLatin1Char('@')))
        return reply->send(invalid(QStringLiteral("Email invalide.")));
    reply->send(ok({})); // the sandbox sends no e-mail; the client shows its own confirmation
}

} // namespace

// The handlers keep a reference to server, so it must outlive the route table. Handlers that
// dereference call.session are registered with RouteAccess::Session; the Open ones never touch it.
void registerSessionRoutes(RouteTable &routes, SandboxServer &server)
{
    routes.add("POST", apiRoute("/login.php"), RouteAccess::Open,
               [&server](const RouteCall &call) { login(server, call.request, call.reply); });
    routes.add("GET", apiRoute("/app_config.php"), RouteAccess::Open, [](const RouteCall &call) {
        json::object body;
        body["show_registration_and_subscription"] = false;
        call.reply->send(ok(std::move(body)));
    });
    routes.add("POST", apiRoute("/forgot.php"), RouteAccess::Open, [](const RouteCall &call) { forgot(call.request, call.reply); });
    routes.add("GET", apiRoute("/session.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { call.reply->send(ok(server.restaurant().sessionPayload(*call.session))); });
    routes.add("POST", apiRoute("/logout.php"), RouteAccess::Session, [&server](const RouteCall &call) {
        server.restaurant().revokeSession(call.session->token);
        call.reply->send(ok({}));
    });
    routes.add("POST", apiRoute("/unlock.php"), RouteAccess::Session,
               [&server](const RouteCall &call) { unlock(server, *call.session, call.request, call.reply); });
    // Both methods share one handler, which tells them apart by request.method.
    for (const QByteArray method : {"GET", "POST"})
        routes.add(method, apiRoute("/multi_restaurant.php"), RouteAccess::Session,
                   [&server](const RouteCall &call) { multiRestaurant(server, *call.session, call.request, call.reply); });
}

} // namespace p4v::sandbox
