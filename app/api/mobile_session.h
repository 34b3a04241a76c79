#pragma once
// The signed-in user in one establishment, and its storage on the device.

#include <optional>

#include <boost/json/object.hpp>
#include <QCoroTask>
#include <QString>

#include "core/readers.h"

namespace p4v::engine {
class SecureStoragePlugin;
}
class P4VMobileApiClient;

struct P4VMobileSession {
    QString token;
    int userId = 0;
    int entreprise = 0;
    QString email;
    QString firstName;
    QString lastName;
    QString avatarUrl;
    QString role;
    QString expiresAt; // server local date-time text, carried as is
    QString companyName;
    QString companyLogoUrl;
    bool secondaryEstablishment = false;
    P4VBoolMap permissions;

    static P4VMobileSession fromJson(const boost::json::object &json);
    boost::json::object toJson() const;

    P4VMobileSession copyWith(std::optional<bool> secondaryEstablishment = std::nullopt) const;

    // Empty key: granted. A key the map lacks: fallback.
    bool can(const QString &permission, bool fallback = true) const;

    bool operator==(const P4VMobileSession &other) const = default;
};

struct P4VCachedSession {
    P4VMobileSession session;
    QString baseUrl;
};

// Static operations over the device stores: the session JSON (it holds the bearer token) in the
// operating system's secure store, the base URL in the preferences. Without a secure store the
// session is simply not kept; the token never goes to the preferences.
class P4VMobileSessionStorage {
public:
    static constexpr const char *kSessionKey = "p4v_mobile_cached_session_v1";
    static constexpr const char *kBaseUrlKey = "p4v_mobile_cached_base_url_v1";

    // The host's secure store; the entry installs it at start, tests install a fake.
    static void setSecureStorage(p4v::engine::SecureStoragePlugin *storage);
    static p4v::engine::SecureStoragePlugin *secureStorage();

    // The server named on the command line (--api-base-url), none without one; the entry sets it
    // at every start. It decides which stored session may be resumed.
    static void setCommandLineBaseUrl(std::optional<QString> baseUrl);
    // A stored session is resumed only against the server it was stored for: with a server on the
    // command line, a session of another server is left as it is, neither resumed nor cleared,
    // until a sign-in replaces it. Without one, any stored session may be resumed.
    static bool isResumableHere(const P4VCachedSession &cached);

    // Throws p4v::engine::SecureStorageUnavailable when the secure store cannot keep the session.
    static QCoro::Task<> save(QString baseUrl, P4VMobileSession session);
    static QCoro::Task<std::optional<P4VCachedSession>> load();
    static QCoro::Task<> clear();
    // Offers the stored session to the server. Nothing when the server refuses it (401
    // "unauthorized"); the stored session itself on any other failure.
    static QCoro::Task<std::optional<P4VMobileSession>> resume(P4VCachedSession cached, P4VMobileApiClient *client);
};
