#pragma once
// The public application configuration, store update notices and the dashboard's start banners.

#include <optional>

#include <boost/json/object.hpp>
#include <QString>

struct P4VMobileAppConfig {
    bool showRegistrationAndSubscription = false;

    static P4VMobileAppConfig fromApiJson(const boost::json::object &json);
    // What the application uses whenever the configuration cannot be fetched.
    static P4VMobileAppConfig fallback() { return {}; }
};

// The stores an update notice may point to; a notice for any other address is ignored.
struct P4VAppStoreSettings {
    QString appleStoreHost = QStringLiteral("apps.apple.com");
    QString appleAppId = QStringLiteral("6479105123");
    QString googlePlayHost = QStringLiteral("play.google.com");
    QString androidPackage = QStringLiteral("fr.platevora.mobile");
};

struct P4VAppUpdate {
    QString platform; // "ios" or "android"
    QString storeUrl;
    QString message;
    bool required = false;

    static std::optional<P4VAppUpdate> fromApiJson(const boost::json::object &json,
                                                   const P4VAppStoreSettings &stores = {});
};

// Which start banners the dashboard shows.
struct P4VStartPrompts {
    bool connect = false;
    bool inventory = false;
    bool lock = false;
    bool settings = false;

    static P4VStartPrompts fromApiJson(const boost::json::object &json);
    bool operator==(const P4VStartPrompts &other) const = default;
};
