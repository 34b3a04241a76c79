/*
 * Turns a signed-in session into JSON and back, and keeps it between runs, with the session in the
 * secure store and the base address in QSettings. load reads both, first moving an older copy out
 * of the preferences, and yields nothing without a token and a positive establishment. resume puts
 * that pair into the client and refreshes it, then saves the fresh session, or signs out if the
 * server refuses the token. A store has to be installed before save, which throws without one;
 * load and clear carry on.
 */
#include "api/mobile_session.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <QSettings>

#include "api/mobile_api_client.h"
#include "engine/plugins.h"

namespace {

// Returned by reference so that the setter can assign through it. The pointer is not owned: an
// installed plugin must outlive its use here.
p4v::engine::SecureStoragePlugin *&installedStorage()
{
    static p4v::engine::SecureStoragePlugin *storage = nullptr;
    return storage;
}

// nullopt means no address was given on the command line, which isResumableHere reads as no
// restriction.
std::optional<QString> &commandLineBaseUrl()
{
    static std::optional<QString> baseUrl;
    return baseUrl;
}

QString sessionKey()
{
    return QString::fromLatin1(P4VMobileSessionStorage::kSessionKey);
}

QString baseUrlKey()
{
    return QString::fromLatin1(P4VMobileSessionStorage::kBaseUrlKey);
}

} // namespace

// Reads the keys toJson writes. It does not check the token or establishment; load does that
// afterwards.
P4VMobileSession P4VMobileSession::fromJson(const boost::json::object &json)
{
    P4VMobileSession session;
    session.token = p4vString(p4vMember(json, "token"));
    session.userId = static_cast<int>(p4vInt(p4vMember(json, "user_id")));
    session.entreprise = static_cast<int>(p4vInt(p4vMember(json, "entreprise")));
    session.email = p4vString(p4vMember(json, "email"));
    session.firstName = p4vString(p4vMember(json, "first_name"));
    session.lastName = p4vString(p4vMember(json, "last_name"));
    session.avatarUrl = p4vString(p4vMember(json, "avatar_url"));
    session.role = p4vString(p4vMember(json, "role"));
    session.expiresAt = p4vString(p4vMember(json, "expires_at"));
    session.companyName = p4vString(p4vMember(json, "company_name"));
    session.companyLogoUrl = p4vString(p4vMember(json, "company_logo_url"));
    session.secondaryEstablishment = p4vBool(p4vMember(json, "secondary_establishment"));
    session.permissions = p4vBoolMap(p4vMember(json, "permissions"));
    return session;
}

// These keys are the stored format. Renaming one here or in fromJson alone loses that field from
// sessions already saved.
boost::json::object P4VMobileSession::toJson() const
{
    const auto text = [](const QString &value) { return P4VMobileApiClient::jsonText(value); };
    boost::json::object permissionsJson;
    // Refused permissions are written too: an explicit false must survive, or can would answer
    // with its fallback after a restart.
    for (const auto &[key, granted] : permissions.entries())
        permissionsJson[std::string(key.toUtf8().constData())] = granted;
    return boost::json::object{
        {"token", text(token)},
        {"user_id", userId},
        {"entreprise", entreprise},
        {"email", text(email)},
        {"first_name", text(firstName)},
        {"last_name", text(lastName)},
        {"avatar_url", text(avatarUrl)},
        {"role", text(role)},
        {"expires_at", text(expiresAt)},
        {"company_name", text(companyName)},
        {"company_logo_url", text(companyLogoUrl)},
        {"secondary_establishment", secondaryEstablishment},
        {"permissions", std::move(permissionsJson)},
    };
}

// nullopt keeps the current value, which a plain bool could not tell apart from setting it to
// false.
P4VMobileSession P4VMobileSession::copyWith(std::optional<bool> secondaryEstablishment) const
{
    P4VMobileSession copy = *this;
    if (secondaryEstablishment)
        copy.secondaryEstablishment = *secondaryEstablishment;
    return copy;
}

bool P4VMobileSession::can(const QString &permission, bool fallback) const
{
    const QString key = p4vTrim(permission);
    // A blank name means that no permission is needed, so the answer is yes whatever fallback
    // says. Otherwise fallback counts just for keys the session does not hold.
    if (key.isEmpty())
        return true;
    return permissions.value(key, fallback);
}

// ---- Storage --------------------------------------------------------------------------------

void P4VMobileSessionStorage::setSecureStorage(p4v::engine::SecureStoragePlugin *storage)
{
    installedStorage() = storage;
}

p4v::engine::SecureStoragePlugin *P4VMobileSessionStorage::secureStorage()
{
    return installedStorage();
}

void P4VMobileSessionStorage::setCommandLineBaseUrl(std::optional<QString> baseUrl)
{
    commandLineBaseUrl() = std::move(baseUrl);
}

bool P4VMobileSessionStorage::isResumableHere(const P4VCachedSession &cached)
{
    // An address chosen on the command line limits resuming to sessions of the same API base, so a
    // token is not offered to another server.
    const std::optional<QString> &chosen = commandLineBaseUrl();
    return !chosen || p4vSameApiBase(cached.baseUrl, *chosen);
}

QCoro::Task<> P4VMobileSessionStorage::save(QString baseUrl, P4VMobileSession session)
{
    auto *storage = installedStorage();
    if (!storage)
        throw p4v::engine::SecureStorageUnavailable{QStringLiteral("Aucun coffre sécurisé disponible.")};
    // The secure store is written first. If that throws, the preferences still hold the address
    // that goes with the previously stored session.
    const std::string json = boost::json::serialize(session.toJson());
    co_await storage->write(sessionKey(), QString::fromUtf8(json.data(), static_cast<qsizetype>(json.size())));
    QSettings settings;
    settings.setValue(baseUrlKey(), baseUrl);
    settings.sync();
}

QCoro::Task<std::optional<P4VCachedSession>> P4VMobileSessionStorage::load()
{
    auto *storage = installedStorage();
    std::optional<QString> text;
    if (storage)
        text = co_await storage->read(sessionKey());
    // Only an absent entry starts the move; an empty one that is present counts as found and leads
    // to nullopt further down.
    if (!text) {
        // Older installations kept the session in the preferences: move it to the secure store
        // once. Without a secure store it cannot move; it leaves the preferences all the same (a
        // secret is never kept in the clear) and the user signs in again.
        const QString legacy = QSettings().value(sessionKey()).toString();
        if (!p4vTrim(legacy).isEmpty()) {
            bool moved = false;
            if (storage) {
                try {
                    co_await storage->write(sessionKey(), legacy);
                    // Reached only when the write did not throw. Otherwise text stays unset and
                    // the function ends without a session.
                    moved = true;
                } catch (const p4v::engine::SecureStorageUnavailable &) {
                }
            }
            if (moved)
                text = legacy;
        }
        // Tests for the key itself, because a blank old value skips the move above but is removed
        // as well.
        if (QSettings().contains(sessionKey())) {
            QSettings settings;
            settings.remove(sessionKey());
            settings.sync();
        }
    }
    const QString trimmed = p4vTrim(text.value_or(QString()));
    if (trimmed.isEmpty())
        co_return std::nullopt;
    const QByteArray bytes = trimmed.toUtf8();
    boost::system::error_code error;
    // This overload reports a syntax error through error instead of throwing, so a damaged entry
    // is treated like no saved session.
    const boost::json::value value = boost::json::parse(boost::json::string_view(bytes.constData(), bytes.size()), error);
    if (error || !value.is_object())
        co_return std::nullopt;
    P4VCachedSession cached;
    cached.session = P4VMobileSession::fromJson(value.get_object());
    // setEntreprise treats 0 as no establishment, so a session without a positive id is not
    // offered for resuming.
    if (cached.session.token.isEmpty() || cached.session.entreprise <= 0)
        co_return std::nullopt;
    cached.baseUrl = p4vTrim(QSettings().value(baseUrlKey()).toString());
    if (cached.baseUrl.isEmpty())
        cached.baseUrl = P4VMobileApiClient::defaultBaseUrl();
    co_return cached;
}

QCoro::Task<> P4VMobileSessionStorage::clear()
{
    {
        // The preferences go first, so they are emptied even if the secure store then throws. The
        // block ends the QSettings object before the coroutine can suspend.
        QSettings settings;
        settings.remove(sessionKey());
        settings.remove(baseUrlKey());
        settings.sync();
    }
    if (auto *storage = installedStorage())
        co_await storage->remove(sessionKey());
}

// Returns the fresh session, the cached one when the refresh failed for another reason than a
// refusal, or nullopt when the user must sign in again. client must not be null.
QCoro::Task<std::optional<P4VMobileSession>> P4VMobileSessionStorage::resume(P4VCachedSession cached,
                                                                              P4VMobileApiClient *client)
{
    client->restoreToken(cached.session.token);
    client->setEntreprise(cached.session.entreprise);
    // co_await is not allowed inside a catch handler, so the handler just records the refusal and
    // the clearing happens after the try block.
    bool refused = false;
    try {
        P4VMobileSession fresh = co_await client->refreshSession();
        co_await save(cached.baseUrl, fresh);
        co_return fresh;
    } catch (const P4VApiException &error) {
        // Both parts are required. A 500, a lost connection or a 401 with another code leaves the
        // user signed in with the cached session.
        refused = error.statusCode == 401 && error.code == QLatin1String("unauthorized");
    } catch (...) {
    }
    if (!refused)
        co_return cached.session;
    // The client is cleared before the store, so it no longer holds the refused token even if the
    // removal fails.
    client->clearToken();
    try {
        co_await clear();
    } catch (...) {
        // The refusal decides: the user signs in again whatever the store says.
    }
    co_return std::nullopt;
}
