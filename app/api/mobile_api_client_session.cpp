// Session state setters and the session, account and establishment endpoints.
#include <QDateTime>
#include <QRegularExpression>

#include "api/mobile_api_client.h"
#include "core/readers.h"

namespace {

// The value goes into the _ts query parameter, so a configuration address rarely repeats and an
// HTTP cache has no earlier reply to serve for it.
QString nowMs()
{
    return QString::number(QDateTime::currentMSecsSinceEpoch());
}

} // namespace

// ---- Session state --------------------------------------------------------------------------

void P4VMobileApiClient::forgetAdminWebSession()
{
    // The flag and the pending state go together: keeping either would let later code take up work
    // begun for the previous token or establishment.
    m_adminWebSessionReady = false;
    m_adminWebSessionPending.reset();
}

// Leaves m_entreprise and the orders socket as they are, so a caller bringing back a stored
// session follows with setEntreprise, as P4VMobileSessionStorage::resume does.
void P4VMobileApiClient::restoreToken(const QString &token)
{
    m_token = p4vTrim(token);
    forgetAdminWebSession();
}

void P4VMobileApiClient::setEntreprise(int entreprise)
{
    // Everything below 1 means no establishment and becomes 0, the value clearToken also leaves.
    // With m_entreprise at 0, a call with -3 is therefore no change and stops at the next test.
    if (entreprise < 1)
        entreprise = 0;
    // refreshSession comes through here on each refresh, so an unchanged id must leave the relay,
    // the admin web session and the orders socket running.
    if (entreprise == m_entreprise)
        return;
    // The member is emptied before close() runs, so whatever close() sets off finds no relay and
    // cannot close it a second time.
    if (auto relay = std::exchange(m_printRelay, nullptr))
        relay->close();
    // Stored before the socket is closed, so anything that reacts to the closing already reads the
    // new id.
    m_entreprise = entreprise;
    forgetAdminWebSession();
    closeOrdersWs();
}

// Signs out locally and tells the server nothing. revokeSession does not switch requiresAuth off,
// so it has to run before this, while the token is still there.
void P4VMobileApiClient::clearToken()
{
    if (auto relay = std::exchange(m_printRelay, nullptr))
        relay->close();
    m_token.clear();
    m_entreprise = 0;
    forgetAdminWebSession();
    closeOrdersWs();
}

// Writes the two values directly instead of calling setEntreprise. With resetConnections the admin
// web session and the orders socket are dropped even if the id stays the same, because a new
// sign-in brings a new token.
void P4VMobileApiClient::adoptSessionState(const P4VMobileSession &session, bool resetConnections)
{
    m_token = p4vTrim(session.token);
    // A negative id is stored as 0, which stands for no establishment.
    m_entreprise = std::max(session.entreprise, 0);
    if (resetConnections) {
        forgetAdminWebSession();
        closeOrdersWs();
    }
}

// Builds the session without touching the client, so each caller decides whether to adopt it. The
// names are read under the server's keys, such as prenom and nom, while P4VMobileSession::fromJson
// reads the stored form with first_name and last_name; the two readers are not interchangeable.
P4VMobileSession P4VMobileApiClient::sessionFromAuthPayload(const boost::json::value &payload)
{
    const boost::json::object &reply = asMapStatic(payload);
    const boost::json::object &user = asMapStatic(p4vMember(reply, "user"));
    P4VMobileSession session;
    session.token = p4vString(p4vMember(reply, "token"));
    // Only the token is mandatory here. Other fields take whatever default their reader gives, so
    // a caller that needs a valid establishment checks it itself, as verifyUnlockCode does.
    if (session.token.isEmpty())
        throw P4VApiException(QStringLiteral("Token API manquant."));
    session.userId = static_cast<int>(p4vInt(p4vMember(user, "id")));
    session.entreprise = static_cast<int>(p4vInt(p4vMember(user, "entreprise")));
    session.email = p4vString(p4vMember(user, "email"));
    session.firstName = p4vString(p4vMember(user, "prenom"));
    session.lastName = p4vString(p4vMember(user, "nom"));
    session.avatarUrl = p4vString(p4vMember(user, "avatar_url"));
    session.role = p4vString(p4vMember(user, "role"));
    session.companyName = p4vString(p4vMember(user, "company_name"));
    session.companyLogoUrl = p4vString(p4vMember(user, "company_logo_url"));
    session.expiresAt = p4vString(p4vMember(reply, "expires_at"));
    session.secondaryEstablishment = p4vBool(p4vMember(reply, "secondary_establishment"));
    // Permissions at the top level win over those inside user. Only a null there leads to the
    // user's: an empty top-level object is not null, so it is used and the user's are ignored.
    const boost::json::value &topPermissions = p4vMember(reply, "permissions");
    session.permissions = p4vBoolMap(topPermissions.is_null() ? p4vMember(user, "permissions") : topPermissions);
    return session;
}

// ---- Endpoints ------------------------------------------------------------------------------

QCoro::Task<P4VMobileSession> P4VMobileApiClient::login(QString email, QString password)
{
    P4VRequestOptions options;
    options.body = boost::json::object{{"email", jsonText(email)}, {"password", jsonText(password)}};
    // There is no token before signing in, so the request must not demand one.
    options.requiresAuth = false;
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/login.php"), std::move(options));
    // Read before anything is adopted: a reply without a token throws here and the client keeps
    // the state it had.
    P4VMobileSession session = sessionFromAuthPayload(result.data);
    adoptSessionState(session, true);
    co_return session;
}

QCoro::Task<P4VMobileSession> P4VMobileApiClient::refreshSession()
{
    const auto result = co_await request(QStringLiteral("GET"), QStringLiteral("/session.php"));
    P4VMobileSession session = sessionFromAuthPayload(result.data);
    // Assigned directly because restoreToken would also forget the admin web session, which a
    // refresh for the same establishment keeps. It comes before setEntreprise so that
    // reconnections use the fresh token.
    m_token = p4vTrim(session.token);
    // Another establishment goes through the setter so that what belonged to the old one closes.
    setEntreprise(session.entreprise);
    co_return session;
}

// Only the server side of signing out: the token and establishment stay in the client until
// clearToken.
QCoro::Task<> P4VMobileApiClient::revokeSession()
{
    P4VRequestOptions options;
    // An empty object, so that the POST carries {} as its body.
    options.body = boost::json::object();
    co_await request(QStringLiteral("POST"), QStringLiteral("/logout.php"), std::move(options));
}

// Ends in one of three ways: a session when the reply says switched, nullopt when it does not, or
// an exception for a malformed code or an incomplete switch reply. Only the first changes the
// client.
QCoro::Task<std::optional<P4VMobileSession>> P4VMobileApiClient::verifyUnlockCode(QString code)
{
    // Static, so the pattern is built once. Exactly six ASCII digits pass: " 123456 " is accepted
    // after trimming, while "12345" is turned down before any request is sent.
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString trimmed = p4vTrim(code);
    if (!sixDigits.match(trimmed).hasMatch())
        throw P4VApiException(QStringLiteral("Code invalide (6 chiffres)."));
    P4VRequestOptions options;
    options.body = boost::json::object{{"code", jsonText(trimmed)}};
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/unlock.php"), std::move(options));
    const boost::json::object &reply = asMapStatic(result.data);
    if (!p4vBool(p4vMember(reply, "switched")))
        co_return std::nullopt;
    const QString token = p4vString(p4vMember(reply, "token"));
    if (token.isEmpty())
        throw P4VApiException(QStringLiteral("Token de session manquant."));
    // Kept in the reader's wide type until it is known to be at least 1. sessionFromAuthPayload
    // makes no such check, so a switch to establishment 0 would otherwise go through.
    const auto entreprise = p4vInt(p4vMember(asMapStatic(p4vMember(reply, "user")), "entreprise"));
    if (entreprise < 1)
        throw P4VApiException(QStringLiteral("Entreprise de session invalide."));
    // The last step that can reject the reply, placed before the members are written so that a bad
    // reply cannot leave a new token beside the old establishment.
    P4VMobileSession session = sessionFromAuthPayload(result.data);
    m_token = token;
    m_entreprise = static_cast<int>(entreprise);
    // Done even when the id is unchanged, because the token has been replaced.
    forgetAdminWebSession();
    closeOrdersWs();
    co_return session;
}

// Needs no token, so the configuration can be fetched before anyone has signed in.
QCoro::Task<P4VMobileAppConfig> P4VMobileApiClient::fetchAppConfig()
{
    P4VRequestOptions options;
    options.requiresAuth = false;
    const auto result
        = co_await request(QStringLiteral("GET"), QStringLiteral("/app_config.php?_ts=") + nowMs(), std::move(options));
    co_return P4VMobileAppConfig::fromApiJson(asMapStatic(result.data));
}

QCoro::Task<QStringList> P4VMobileApiClient::appBuildQuery()
{
    co_return QStringList();
}

QCoro::Task<std::optional<P4VAppUpdate>> P4VMobileApiClient::fetchAppUpdate()
{
    const QStringList items = co_await appBuildQuery();
    // Without build items there is nothing to ask about, and no request is sent.
    if (items.isEmpty())
        co_return std::nullopt;
    P4VRequestOptions options;
    options.requiresAuth = false;
    // The items are joined as they stand, so each must already be an encoded name=value pair. For
    // a=1 and b=2 the query is a=1&b=2 followed by _ts.
    const auto result = co_await request(QStringLiteral("GET"),
                                         QStringLiteral("/app_config.php?") + items.join(QLatin1Char('&'))
                                             + QStringLiteral("&_ts=") + nowMs(),
                                         std::move(options));
    const P4VAppStoreSettings stores;
    std::optional<P4VAppUpdate> update
        = P4VAppUpdate::fromApiJson(asMapStatic(p4vMember(asMapStatic(result.data), "app_update")), stores);
    co_return update;
}

QCoro::Task<QString> P4VMobileApiClient::requestPasswordReset(QString email)
{
    const QString trimmed = p4vTrim(email);
    if (trimmed.isEmpty())
        throw P4VApiException(QStringLiteral("Email invalide."));
    P4VRequestOptions options;
    options.body = boost::json::object{{"email", jsonText(trimmed)}};
    options.requiresAuth = false;
    const auto result = co_await request(QStringLiteral("POST"), QStringLiteral("/forgot.php"), std::move(options));
    // The server's message is preferred. The fallback is worded conditionally, so it does not tell
    // whether an account exists for that email.
    co_return p4vString(p4vMember(asMapStatic(result.data), "message"),
                        QStringLiteral("Si cet email existe, un lien de réinitialisation vient d'être envoyé. "
                                       "Vérifiez aussi vos spams."));
}

QUrl P4VMobileApiClient::registrationUrl() const
{
    // Registration sits at a fixed path of the site, outside the API. setPath replaces the whole
    // base path, so scheme, host and port are what remains: a base path of /api/x becomes
    // /admin/register.php.
    QUrl url = QUrl(m_baseUrl).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    url.setPath(QStringLiteral("/admin/register.php"));
    return url;
}

// Shares its address with registerAccount; the action field tells the two apart. The server's
// reply is handed back as it is.
QCoro::Task<boost::json::object> P4VMobileApiClient::checkRegistrationEmail(QString email, QString code)
{
    P4VForm fields{{QStringLiteral("action"), QStringLiteral("check_email")},
                   {QStringLiteral("email"), email},
                   {QStringLiteral("multi_restaurant_code"), code}};
    const auto result = co_await requestFormUri(std::move(fields), registrationUrl());
    co_return asMap(result.data);
}

QCoro::Task<P4VMobileSession> P4VMobileApiClient::registerAccount(P4VRegistrationForm form)
{
    // Fields go out as typed, without trimming or checks here. Terms that were not accepted are
    // sent as 0 rather than stopping the request.
    P4VForm fields{{QStringLiteral("action"), QStringLiteral("register")},
         {QStringLiteral("mobile_app"), QStringLiteral("1")},
         {QStringLiteral("multi_restaurant_code"), form.multiRestaurantCode},
         {QStringLiteral("first_name"), form.firstName},
         {QStringLiteral("last_name"), form.lastName},
         {QStringLiteral("email"), form.email},
         {QStringLiteral("phone"), form.phone},
         {QStringLiteral("password"), form.password},
         {QStringLiteral("company_name"), form.companyName},
         {QStringLiteral("address"), form.address},
         {QStringLiteral("zip"), form.zip},
         {QStringLiteral("city"), form.city},
         {QStringLiteral("country"), form.country},
         {QStringLiteral("siret"), form.siret},
         {QStringLiteral("vat"), form.vat},
         {QStringLiteral("cgu_accept"), form.cguAccepted ? QStringLiteral("1") : QStringLiteral("0")}};
    const auto result = co_await requestFormUri(std::move(fields), registrationUrl());
    P4VMobileSession session = sessionFromAuthPayload(result.data);
    // The reply has the same shape as that of login, so a new account is signed in at once without
    // a second request.
    adoptSessionState(session, true);
    co_return session;
}

QCoro::Task<boost::json::object> P4VMobileApiClient::fetchEstablishments(bool picker, bool summary)
{
    QString path = QStringLiteral("/multi_restaurant.php");
    // picker takes precedence when both flags are set. With neither, the path goes without a view
    // parameter.
    if (picker)
        path += QStringLiteral("?view=picker");
    else if (summary)
        path += QStringLiteral("?view=summary");
    const auto result = co_await request(QStringLiteral("GET"), path);
    co_return asMap(result.data);
}

// Returns the new session without adopting it: the client keeps its current token and
// establishment until the caller installs the new ones.
QCoro::Task<P4VMobileSession> P4VMobileApiClient::switchEstablishment(int entreprise)
{
    P4VRequestOptions options;
    options.body = boost::json::object{{"action", "switch"}, {"entreprise", entreprise}};
    const auto result
        = co_await request(QStringLiteral("POST"), QStringLiteral("/multi_restaurant.php"), std::move(options));
    co_return sessionFromAuthPayload(result.data);
}

// Asks the server to send the verification, since the other overload reads a missing code as that
// request.
QCoro::Task<> P4VMobileApiClient::verifyEstablishmentEmail()
{
    return verifyEstablishmentEmail(std::nullopt);
}

QCoro::Task<> P4VMobileApiClient::verifyEstablishmentEmail(std::optional<QString> code)
{
    P4VRequestOptions options;
    // Presence decides, not content: an empty code still goes out as verify_email.
    if (code)
        options.body = boost::json::object{{"action", "verify_email"}, {"code", jsonText(*code)}};
    else
        options.body = boost::json::object{{"action", "send_verification"}};
    co_await request(QStringLiteral("POST"), QStringLiteral("/multi_restaurant.php"), std::move(options));
}

QCoro::Task<boost::json::object> P4VMobileApiClient::generateEstablishmentCode()
{
    P4VRequestOptions options;
    options.body = boost::json::object{{"action", "generate"}};
    const auto result
        = co_await request(QStringLiteral("POST"), QStringLiteral("/multi_restaurant.php"), std::move(options));
    co_return asMap(result.data);
}

QCoro::Task<P4VStartPrompts> P4VMobileApiClient::dismissStartPrompt(QString key)
{
    // Tested after trimming, so a key made of blanks is refused without a request.
    const QString cleaned = p4vTrim(sanitizeUtf16(key));
    if (cleaned.isEmpty())
        throw P4VApiException(QStringLiteral("Alerte invalide."));
    P4VRequestOptions options;
    options.body = boost::json::object{{"key", jsonText(cleaned)}};
    const auto result
        = co_await request(QStringLiteral("POST"), QStringLiteral("/start_prompts.php"), std::move(options));
    // The reply carries the prompts document itself, so the caller can replace its copy without
    // fetching again.
    co_return P4VStartPrompts::fromApiJson(asMapStatic(p4vMember(asMapStatic(result.data), "start_prompts")));
}
